// Tessarine: a reference of Chinese idioms and the stories behind them.
#include "Application.h"
#include "Unit1.h"

int main(int argc, char **argv)
{
    Application application(argc, argv);
    // The title is also the caption of the program's message boxes; the organisation and application
    // names place its settings and data folder.
    QCoreApplication::setOrganizationName(QStringLiteral("Quorrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Tessarine"));

    Form1 = new TForm1;
    Form1->show();
    const int result = Application::exec();
    delete Form1;
    Form1 = nullptr;
    return result;
}
