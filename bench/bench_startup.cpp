// Process start to the first paint of the filled list, and peak memory, against a bare Qt window.
//
//   bench_startup [RUNS]     runs the bare window (bench_bare_window) and the program RUNS times each
//                            (11 unless given), in pairs, and prints the medians; the last line holds
//                            the paired medians and their ratios
//   bench_startup program    (child) the program's window, reporting the first paint of its list
//
// Under an X server when DISPLAY is set (both children on it), on the offscreen platform otherwise;
// QT_QPA_PLATFORM, when set, decides. Each child prints "PAINTED <CLOCK_MONOTONIC ns> <peak kB>" once its
// list (or its line of text) is painted; the time runs from just before the parent starts the process.
// Build with other content (-DTESSARINE_CONTENT=...) to measure a larger collection.
#include "BenchEnvironment.h"
#include "FirstPaint.h"

#include "Application.h"
#include "ApplicationIdentity.h"
#include "DataGrid.h"
#include "DbQuery.h"
#include "Unit1.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

int program(int argc, char **argv)
{
    Application app(argc, argv);
    ApplicationIdentity::apply();
    BenchEnvironment::silenceMessages();
    Form1 = new TForm1;
    FirstPaint watch(Form1->DBGrid1->viewport(), [] { return Form1->ADOQuery1->recordCount() > 0; });
    Form1->show();
    const int result = Application::exec();
    delete Form1;
    return result;
}

struct Run {
    double ms = -1;
    long peakKb = -1;
};

Run runChild(const QString &executable, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const long long started = FirstPaint::monotonicNs();
    process.start(executable, arguments);
    process.waitForFinished(120000);
    Run run;
    const QByteArray out = process.readAllStandardOutput();
    const qsizetype at = out.indexOf("PAINTED ");
    if (at < 0)
        return run;
    const QList<QByteArray> fields = out.mid(at + 8).split('\n').value(0).split(' ');
    run.ms = double(fields.value(0).toLongLong() - started) / 1e6;
    run.peakKb = fields.value(1).toLong();
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "program") == 0) {
        BenchEnvironment environment;
        return program(argc, argv);
    }
    // On the X server when there is one; BenchEnvironment falls back to the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    BenchEnvironment environment;
    // The children's runtime folder, private as the platform wants it.
    const QString runtime = environment.path() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 11;

    std::vector<double> bare, full, bareKb, fullKb;
    for (int i = 0; i < runs; ++i) {
        const Run b = runChild(QStringLiteral(TESSARINE_BARE_WINDOW), {});
        const Run t = runChild(QString::fromLocal8Bit(argv[0]), {QStringLiteral("program")});
        if (b.peakKb < 0 || t.peakKb < 0) {
            std::fprintf(stderr, "a child did not report its first paint\n");
            return 1;
        }
        bare.push_back(b.ms);
        full.push_back(t.ms);
        bareKb.push_back(b.peakKb);
        fullKb.push_back(t.peakKb);
    }
    std::printf("process start to first paint, median of %d paired runs, platform %s:\n", runs,
                qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("  bare Qt window:           %7.1f ms, peak RSS %7.0f kB\n", median(bare), median(bareKb));
    std::printf("  Tessarine with its list:  %7.1f ms, peak RSS %7.0f kB\n", median(full), median(fullKb));
    std::printf("bare %.1f ms %.0f kB, tessarine %.1f ms %.0f kB, ratio time %.2f memory %.2f\n", median(bare),
                median(bareKb), median(full), median(fullKb), median(full) / median(bare),
                median(fullKb) / median(bareKb));
    return 0;
}
