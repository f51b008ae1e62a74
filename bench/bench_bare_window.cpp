// bench_bare_window: the anchor that bench_startup measures the program against. A bare Qt Widgets
// window of the program's size with one line of Chinese text in the program's face, and nothing else:
// no SQL, no resources, no style sheet. It reports its first paint as FirstPaint.h says.
#include "FirstPaint.h"

#include <QApplication>
#include <QFont>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("AR PL SungtiL GB"));
    QFont face(QStringLiteral("宋体"));
    face.setPixelSize(13);

    QWidget window;
    window.setFixedSize(665, 612);
    auto *line = new QLabel(QStringLiteral("成语故事：一鸣惊人，画蛇添足，守株待兔。"), &window);
    line->setFont(face);
    line->move(8, 8);
    line->adjustSize();
    FirstPaint watch(line, [] { return true; });
    window.show();
    return QApplication::exec();
}
