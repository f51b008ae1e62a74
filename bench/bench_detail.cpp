// Time from a click on a grid cell to the filled detail pane, for the entry with the longest story of
// the shipped content: the median of many clicks.
#include "BenchEnvironment.h"

#include "Application.h"
#include "DataGrid.h"
#include "DbQuery.h"
#include "ReadableStory.h"
#include "StoryKey.h"
#include "Unit1.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include <cstdio>

int main(int argc, char **argv)
{
    BenchEnvironment environment;
    Application app(argc, argv);
    BenchEnvironment::silenceMessages();

    TForm1 form;
    form.show();
    DbQuery *query = form.ADOQuery1;
    int longest = 0;
    qsizetype longestSize = -1;
    for (int row = 0; row < query->recordCount(); ++row) {
        const qsizetype size = readableStory(query->text(row, 3), StoryKey::value()).size();
        if (size > longestSize) {
            longestSize = size;
            longest = row;
        }
    }
    query->setRecNo(longest);
    DataGrid *grid = form.DBGrid1;
    grid->scrollTo(grid->model()->index(longest, 1));
    const QPoint point = grid->visualRect(grid->model()->index(longest, 1)).center();

    std::vector<double> times;
    for (int i = 0; i < 500; ++i) {
        form.Memo_Info->clear();
        QMouseEvent press(QEvent::MouseButtonPress, point, grid->viewport()->mapToGlobal(point), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, point, grid->viewport()->mapToGlobal(point), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QElapsedTimer timer;
        timer.start();
        QApplication::sendEvent(grid->viewport(), &press);
        QApplication::sendEvent(grid->viewport(), &release);
        times.push_back(timer.nsecsElapsed() / 1000.0);
        if (form.Memo_Info->toPlainText().isEmpty()) {
            std::fprintf(stderr, "the click did not fill the pane\n");
            return 1;
        }
    }
    std::printf("longest story: %lld characters (entry %d); click to filled pane: median %.1f us over %zu clicks\n",
                static_cast<long long>(longestSize), longest + 1, median(times), times.size());
    return 0;
}
