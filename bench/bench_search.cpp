// Search latency, title and story, on the program's own content through the main window, or on a
// database built with tessarine-mkdb (--database FILE) through the same statement and story search:
//   bench_search [--database FILE] [--idle SECONDS]
// For each it measures a search made at once after start-up, the longest pause of the event loop while
// the program is idle for SECONDS (default 10) after its first paint, the first search after that, and
// later searches over the benchmark's keywords. The last line sums it up.
#include "BenchEnvironment.h"
#include "BenchKeywords.h"
#include "PeakMemory.h"

#include "Application.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "KeywordBox.h"
#include "StorySearch.h"
#include "Unit1.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <ctime>

namespace {

double timeMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// Something that searches as the program does, from its start-up on.
class Searcher {
public:
    virtual ~Searcher() = default;
    // What the program does once its window is painted.
    virtual void painted() = 0;
    virtual void search(const QString &keyword) = 0;
    virtual int rows() const = 0;
};

// The main window with the embedded content.
class WindowSearcher final : public Searcher {
public:
    void painted() override
    {
        m_form.show();
        QCoreApplication::processEvents();
    }
    void search(const QString &keyword) override
    {
        m_form.searchkeyword->setText(keyword);
        m_form.Button_SearchClick();
    }
    int rows() const override { return m_form.ADOQuery1->recordCount(); }

private:
    TForm1 m_form;
};

// The window's search steps on a database file.
class FileSearcher final : public Searcher {
public:
    explicit FileSearcher(const QString &path) : m_search(&m_connection)
    {
        m_connection.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + path);
        m_query.setConnection(&m_connection);
        m_query.sql().append(QStringLiteral("Select 编号,标题,读音,故事,出自 from data"));
        m_query.open();
    }
    void painted() override { m_search.warmUpWhenIdle(); }
    void search(const QString &keyword) override
    {
        m_prepareMs = timeMs([&] { m_search.prepare(); });
        m_search.search(&m_query, keyword);
    }
    int rows() const override { return m_query.recordCount(); }
    // How long the last search took to bring the kept stories in line.
    double prepareMs() const { return m_prepareMs; }

private:
    double m_prepareMs = 0;
    DbConnection m_connection;
    DbQuery m_query;
    StorySearch m_search;
};

// This thread's processor time in nanoseconds: what the program itself spent, without the time the
// system gave to other processes.
qint64 threadCpuNs()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Pauses {
    double wallMs = 0; // the longest gap between two turns of the event loop
    double cpuMs = 0;  // the most processor time the program spent between two turns
};

// Runs the event loop for the given time and measures its pauses.
Pauses idle(double seconds)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 lastCpu = threadCpuNs();
    Pauses longest;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        longest.wallMs = std::max(longest.wallMs, (now - last) / 1e6);
        longest.cpuMs = std::max(longest.cpuMs, (cpu - lastCpu) / 1e6);
        last = now;
        lastCpu = cpu;
    });
    tick.start(0);
    while (clock.nsecsElapsed() < qint64(seconds * 1e9))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return longest;
}

double peakRssMb()
{
    return peakResidentKb() / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    BenchEnvironment environment;
    Application app(argc, argv);
    BenchEnvironment::silenceMessages();

    QString database;
    double idleSeconds = 10;
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--database") && i + 1 < arguments.size())
            database = arguments[++i];
        else if (arguments[i] == QLatin1String("--idle") && i + 1 < arguments.size())
            idleSeconds = arguments[++i].toDouble();
        else {
            std::fprintf(stderr, "usage: bench_search [--database FILE] [--idle SECONDS]\n");
            return 2;
        }
    }
    const auto make = [&]() -> std::unique_ptr<Searcher> {
        if (database.isEmpty())
            return std::make_unique<WindowSearcher>();
        return std::make_unique<FileSearcher>(database);
    };
    const QStringList keywords = BenchKeywords::all();
    std::printf("%s\n", database.isEmpty() ? "the program's own content" : qPrintable(database));

    double atOnce = 0;
    int rows = 0;
    {
        auto searcher = make();
        searcher->painted();
        atOnce = timeMs([&] { searcher->search(keywords[0]); });
        rows = searcher->rows();
    }
    std::printf("search made at once after the first paint: %.1f ms (%d rows)\n", atOnce, rows);

    auto searcher = make();
    searcher->painted();
    const Pauses pauses = idle(idleSeconds);
    const double first = timeMs([&] { searcher->search(keywords[0]); });
    std::printf("longest pause of the event loop in %.0f s idle: %.1f ms, %.1f ms of it the program's own work\n",
                idleSeconds, pauses.wallMs, pauses.cpuMs);
    std::printf("search after %.0f s idle: %.1f ms (%d rows)\n", idleSeconds, first, searcher->rows());
    if (const auto *file = dynamic_cast<const FileSearcher *>(searcher.get()))
        std::printf("  of which %.1f ms bringing the kept stories in line\n", file->prepareMs());

    std::vector<double> later;
    for (int round = 0; round < 3; ++round)
        for (const QString &keyword : keywords)
            later.push_back(timeMs([&] { searcher->search(keyword); }));
    std::printf("first search %.1f ms; later searches median %.1f ms, max %.1f ms over %lld keywords; peak RSS %.0f MB\n",
                first, median(later), *std::max_element(later.begin(), later.end()), static_cast<long long>(keywords.size()),
                peakRssMb());
    return 0;
}
