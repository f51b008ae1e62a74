// Writes a generated idiom collection for benchmarks, the same for the same seed:
//   make_collection OUTPUT.json [ENTRIES [SEED]]      (default 100000 entries, seed 100000)
// Titles are four common characters and unique; stories run 100 to 300 characters of common
// characters, and one story in fifty holds one of the words the search benchmark looks for.
#include "BenchKeywords.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>

#include <cstdio>

namespace {

const QString common = QStringLiteral(
    "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定"
    "行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些"
    "然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公"
    "无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将"
    "组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处理府研");

QString randomText(QRandomGenerator &rng, int length)
{
    QString text;
    text.reserve(length + 4);
    for (int i = 0; i < length; ++i)
        text += common[rng.bounded(common.size())];
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: make_collection OUTPUT.json [ENTRIES [SEED]]\n");
        return 2;
    }
    const int count = arguments.size() > 2 ? arguments[2].toInt() : 100000;
    QRandomGenerator rng(arguments.size() > 3 ? arguments[3].toUInt() : 100000u);
    const QStringList words = BenchKeywords::found();

    QJsonArray entries;
    QSet<QString> titles;
    while (entries.size() < count) {
        const QString title = randomText(rng, 4);
        if (titles.contains(title))
            continue;
        titles.insert(title);
        QString story = randomText(rng, 100 + int(rng.bounded(201)));
        if (rng.bounded(50) == 0)
            story.insert(int(rng.bounded(story.size())), words[int(rng.bounded(words.size()))]);
        entries.append(QJsonObject{{QStringLiteral("标题"), title},
                                   {QStringLiteral("读音"), QStringLiteral("yī èr sān sì")},
                                   {QStringLiteral("故事"), story},
                                   {QStringLiteral("出自"), QJsonValue::Null}});
    }
    QFile file(arguments[1]);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(entries).toJson(QJsonDocument::Compact)) < 0) {
        std::fprintf(stderr, "make_collection: cannot write %s\n", qPrintable(arguments[1]));
        return 1;
    }
    return 0;
}
