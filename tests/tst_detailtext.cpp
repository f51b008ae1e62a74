// The text of the detail pane, composed without a window: every section, line breaks, the story
// deciphered through code page 936, and the "<br>" tags removed.
#include "CodePage936.h"
#include "DatabaseBuilder.h"
#include "DetailText.h"
#include "ReadableStory.h"
#include "StoryKey.h"

#include <QTest>

namespace {

QString stored(const QString &story, const QByteArray &key = "51870926")
{
    return DatabaseBuilder::encipherStory(story, key);
}

} // namespace

class TestDetailText final : public QObject {
    Q_OBJECT

private slots:
    void compose_data();
    void compose();
    void readableStory_data();
    void readableStory();
    void codePage936_data();
    void codePage936();
};

void TestDetailText::compose_data()
{
    QTest::addColumn<QString>("idiom");
    QTest::addColumn<QString>("pinyin");
    QTest::addColumn<QString>("storedStory");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");

    QTest::newRow("normal entry")
        << "守株待兔" << "shǒu zhū dài tù" << stored(QStringLiteral("宋国有个农夫。\n他等兔子。")) << "《韩非子·五蠹》"
        << "[成语] 守株待兔\r\n\r\n[读音] shǒu zhū dài tù\r\n\r\n[故事] \r\n宋国有个农夫。\n他等兔子。\r\n\r\n[出处] \r\n《韩非子·五蠹》";
    QTest::newRow("empty source ends with the label and a line break")
        << "守株待兔" << "shǒu zhū dài tù" << stored(QStringLiteral("故事")) << ""
        << "[成语] 守株待兔\r\n\r\n[读音] shǒu zhū dài tù\r\n\r\n[故事] \r\n故事\r\n\r\n[出处] \r\n";
    QTest::newRow("null story leaves its section empty")
        << "守株待兔" << "shǒu zhū dài tù" << "" << "《韩非子》"
        << "[成语] 守株待兔\r\n\r\n[读音] shǒu zhū dài tù\r\n\r\n[故事] \r\n\r\n\r\n[出处] \r\n《韩非子》";
    QTest::newRow("malformed stored story")
        << "守株待兔" << "shǒu zhū dài tù" << stored(QStringLiteral("故事")).replace(3, 1, u'G') << "《韩非子》"
        << "[成语] 守株待兔\r\n\r\n[读音] shǒu zhū dài tù\r\n\r\n[故事] \r\n\r\n\r\n[出处] \r\n《韩非子》";
    QTest::newRow("<br> removed everywhere, <BR> kept")
        << "守株<br>待兔" << "shǒu<br> zhū" << stored(QStringLiteral("第一段<br>第二段<BR>第三段<br>")) << "《韩<br>非子》"
        << "[成语] 守株待兔\r\n\r\n[读音] shǒu zhū\r\n\r\n[故事] \r\n第一段第二段<BR>第三段\r\n\r\n[出处] \r\n《韩非子》";
    QTest::newRow("tag split across fields is not joined")
        << "a<b" << "r>" << "" << "" << "[成语] a<b\r\n\r\n[读音] r>\r\n\r\n[故事] \r\n\r\n\r\n[出处] \r\n";
}

void TestDetailText::compose()
{
    QFETCH(QString, idiom);
    QFETCH(QString, pinyin);
    QFETCH(QString, storedStory);
    QFETCH(QString, source);
    QFETCH(QString, expected);
    QCOMPARE(DetailText::compose(idiom, pinyin, storedStory, source, StoryKey::Default), expected);
}

void TestDetailText::readableStory_data()
{
    QTest::addColumn<QString>("story");
    QTest::addColumn<QByteArray>("encipherKey");
    QTest::addColumn<QString>("decipherKey");
    QTest::addColumn<QString>("expected");

    const QString twoByte = QStringLiteral("塞翁失马，焉知非福。《淮南子》里的故事：“祸兮福所倚”。");
    QTest::newRow("two-byte characters") << twoByte << QByteArray("51870926") << "51870926" << twoByte;
    QTest::newRow("euro sign") << QStringLiteral("价值100€的马") << QByteArray("51870926") << "51870926"
                               << QStringLiteral("价值100€的马");
    QTest::newRow("exactly eight bytes") << QStringLiteral("四个汉字") << QByteArray("51870926") << "51870926"
                                         << QStringLiteral("四个汉字");
    QTest::newRow("another key setting") << twoByte << QByteArray("20130407") << "20130407" << twoByte;
    QTest::newRow("the wrong key does not give the story") << twoByte << QByteArray("20130407") << "51870926"
                                                           << QString();
}

void TestDetailText::readableStory()
{
    QFETCH(QString, story);
    QFETCH(QByteArray, encipherKey);
    QFETCH(QString, decipherKey);
    QFETCH(QString, expected);
    const QString text = ::readableStory(stored(story, encipherKey), decipherKey);
    if (expected.isNull())
        QVERIFY(text != story);
    else
        QCOMPARE(text, expected);
}

void TestDetailText::codePage936_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("bothWays");

    QTest::newRow("two-byte characters") << QStringLiteral("守株待兔") << QByteArray("\xca\xd8\xd6\xea\xb4\xfd\xcd\xc3") << true;
    QTest::newRow("euro sign is 0x80") << QStringLiteral("€5") << QByteArray("\x80" "5") << true;
    QTest::newRow("no GBK form becomes ?") << QStringLiteral("a😀b") << QByteArray("a?b") << false;
    QTest::newRow("lead byte cut off at the end") << QStringLiteral("a\uFFFD") << QByteArray("a\xb0") << false;
    QTest::newRow("lead byte before ASCII") << QStringLiteral("\uFFFD0b") << QByteArray("\xb0" "0b") << false;
}

void TestDetailText::codePage936()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, bothWays);
    if (bothWays || bytes.contains('?')) {
        QCOMPARE(CodePage936::encode(text), bytes);
        QCOMPARE(CodePage936::canEncode(text), bothWays);
    }
    if (bothWays || !bytes.contains('?'))
        QCOMPARE(CodePage936::decode(bytes), text);
}

QTEST_GUILESS_MAIN(TestDetailText)
#include "tst_detailtext.moc"
