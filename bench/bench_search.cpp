// Search latency, title and story: on the shipped content through the main window's search button,
// and on a generated collection of 100,000 entries built with tessarine-mkdb, through the same
// statement and story function. The first search (which deciphers every story once) and the later
// ones are reported apart; later searches as the median of several keywords.
#include "BenchEnvironment.h"

#include "Application.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "Edit.h"
#include "StorySearch.h"
#include "Unit1.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>

#include <cstdio>

namespace {

const QString noMatch = QStringLiteral("没有这个词");
const QStringList keywords = {QStringLiteral("马"),   QStringLiteral("战国"), QStringLiteral("比喻"),
                              QStringLiteral("孔子"), QStringLiteral("龙"),   QStringLiteral("故事"),
                              QStringLiteral("秦"),   noMatch,                QStringLiteral("天下"),
                              QStringLiteral("后来")};

double timeMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

void report(const char *what, double first, std::vector<double> later, int rows)
{
    std::printf("%-28s %7d rows: first search %8.1f ms, later searches median %7.2f ms (max %.2f)\n", what, rows,
                first, median(later), *std::max_element(later.begin(), later.end()));
}

void shippedContent()
{
    TForm1 form;
    auto search = [&form](const QString &keyword) {
        form.searchkeyword->setText(keyword);
        form.Button_SearchClick();
    };
    const double first = timeMs([&] { search(keywords[0]); });
    std::vector<double> later;
    for (int round = 0; round < 3; ++round)
        for (const QString &keyword : keywords)
            later.push_back(timeMs([&] { search(keyword); }));
    report("shipped content", first, later, form.ADOQuery1->recordCount());
}

// Common characters; one story in fifty also holds one of the keywords (never the one that is meant
// to find nothing).
QString randomText(QRandomGenerator &rng, int length)
{
    static const QString common = QStringLiteral(
        "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处理府研质");
    QString text;
    for (int i = 0; i < length; ++i)
        text += common[rng.bounded(common.size())];
    if (length > 20 && rng.bounded(50) == 0) {
        QString keyword;
        do
            keyword = keywords[rng.bounded(keywords.size())];
        while (keyword == noMatch);
        text.insert(rng.bounded(text.size()), keyword);
    }
    return text;
}

bool generatedContent(const QString &folder)
{
    QRandomGenerator rng(100000);
    QJsonArray entries;
    for (int i = 0; i < 100000; ++i)
        entries.append(QJsonObject{{QStringLiteral("标题"), randomText(rng, 4)},
                                   {QStringLiteral("读音"), QStringLiteral("yī èr sān sì")},
                                   {QStringLiteral("故事"), randomText(rng, 180)},
                                   {QStringLiteral("出自"), QJsonValue::Null}});
    const QString source = folder + QStringLiteral("/generated.json");
    const QString database = folder + QStringLiteral("/generated.db");
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(entries).toJson(QJsonDocument::Compact));
    file.close();

    QProcess mkdb;
    mkdb.setProcessChannelMode(QProcess::ForwardedChannels);
    const double buildMs = timeMs([&] {
        mkdb.start(QStringLiteral(TESSARINE_MKDB), {source, database});
        mkdb.waitForFinished(600000);
    });
    if (mkdb.exitCode() != 0)
        return false;
    std::printf("tessarine-mkdb built 100,000 entries in %.0f ms\n", buildMs);

    DbConnection connection;
    connection.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + database);
    DbQuery query;
    query.setConnection(&connection);
    StorySearch storySearch(&connection);
    auto search = [&](const QString &keyword) {
        storySearch.prepare();
        query.close();
        query.sql().clear();
        query.sql().append(StorySearch::statement());
        query.clearParameters();
        query.setParameter(StorySearch::parameterName(), StorySearch::pattern(keyword));
        query.open();
    };
    const double first = timeMs([&] { search(keywords[0]); });
    const int rows = query.recordCount();
    std::vector<double> later;
    for (int round = 0; round < 3; ++round)
        for (const QString &keyword : keywords) {
            later.push_back(timeMs([&] { search(keyword); }));
            if (round == 0) std::printf("  %s: %d rows %.1f ms\n", keyword.toUtf8().constData(), query.recordCount(), later.back());
        }
    report("generated 100,000 entries", first, later, rows);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    BenchEnvironment environment;
    Application app(argc, argv);
    BenchEnvironment::silenceMessages();
    shippedContent();
    if (!generatedContent(environment.path())) {
        std::fprintf(stderr, "could not build the generated collection\n");
        return 1;
    }
    return 0;
}
