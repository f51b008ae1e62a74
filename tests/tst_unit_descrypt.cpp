// The story cipher: DES against the published known answers, its key schedule, and the story decoding.
#include "Unit_DESCrypt.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <cstring>

using namespace Unit_DESCrypt;

namespace {

using Block = std::array<std::uint8_t, 8>;

// Decodes hex and copies the first 8 bytes, so the hex must hold at least 16 digits; a file row
// like "0123456789ABCDEF" becomes bytes 01 23 … EF.
Block blockFromHex(const QByteArray &hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    Block b{};
    std::memcpy(b.data(), bytes.constData(), 8);
    return b;
}

// MakeSubkeys fills the shared SubKeys table and DecryptBlock reads it, so the key schedule must
// run before each block. Direction 0 lays the round keys out in deciphering order, and any other
// value lays them out in enciphering order. The same DecryptBlock call then does either job.
Block runBlock(const Block &key, std::uint8_t direction, const Block &in)
{
    std::uint8_t k[8], i[8], o[8];
    std::memcpy(k, key.data(), 8);
    std::memcpy(i, in.data(), 8);
    MakeSubkeys(k, direction);
    DecryptBlock(i, o);
    Block out;
    std::memcpy(out.data(), o, 8);
    return out;
}

// Enciphers bytes as the database builder does: zero bytes up to a multiple of 8, DES in enciphering
// order under the folded key, upper-case hex.
QByteArray encipherToHex(const QByteArray &plain, const QByteArray &keyString)
{
    // The key is folded exactly as DecryptHexString folds it, so the hex produced here deciphers
    // under the same key string.
    const Block key = FoldKey(std::string_view(keyString.constData(), keyString.size()));
    QByteArray padded = plain;
    // A 54-byte text gets two zero bytes and becomes 56 bytes, or 7 blocks. A text already a
    // multiple of 8 gets none.
    while (padded.size() % 8)
        padded.append('\0');
    QByteArray cipher;
    for (qsizetype i = 0; i < padded.size(); i += 8) {
        Block in;
        std::memcpy(in.data(), padded.constData() + i, 8);
        const Block out = runBlock(key, 1, in);
        cipher.append(reinterpret_cast<const char *>(out.data()), 8);
    }
    return cipher.toHex().toUpper();
}

// The plain bytes of one block deciphered under the folded key, cut at its first zero byte.
QByteArray decipherOneBlock(const Block &in, const QByteArray &keyString)
{
    // Direction 0 deciphers. The cut at the first zero drops padding, so a block of 0x0B and seven
    // zeros yields whatever bytes precede its first deciphered zero.
    const Block out = runBlock(FoldKey(keyString.toStdString()), 0, in);
    QByteArray bytes(reinterpret_cast<const char *>(out.data()), 8);
    // With no zero byte in the block, all 8 bytes are kept.
    return bytes.left(bytes.indexOf('\0') < 0 ? 8 : bytes.indexOf('\0'));
}

Block randomBlock(QRandomGenerator &rng)
{
    Block b;
    // bounded(256) returns 0 to 255, so every byte value can occur.
    for (auto &v : b)
        v = static_cast<std::uint8_t>(rng.bounded(256));
    return b;
}

} // namespace

// Qt Test slots run in declaration order. Each slot that ends in _data supplies rows that the slot
// of the same name runs once per row.
class TestUnitDESCrypt final : public QObject {
    Q_OBJECT

private slots:
    void derivedTables();
    void knownAnswers_data();
    void knownAnswers();
    void roundTripRandom();
    void parityBitsIgnored();
    void slotOrderOfDirections();
    void sameBufferInAndOut();
    void foldKey_data();
    void foldKey();
    void decryptHexString_data();
    void decryptHexString();
    void decryptAcrossKeys_data();
    void decryptAcrossKeys();
};

void TestUnitDESCrypt::derivedTables()
{
    const std::uint8_t row1[6] = {15, 18, 12, 25, 2, 6};
    QVERIFY(std::memcmp(SubKeySelect[0], row1, 6) == 0);
    // Each of the 16 rows draws six or more distinct bits from the 56 key bits that survive PC-1,
    // numbered from 1.
    for (const auto &row : SubKeySelect) {
        bool seen[57] = {};
        for (std::uint8_t v : row) {
            QVERIFY(v >= 1 && v <= 56);
            QVERIFY2(!seen[v], "a round key takes each key bit at most once");
            seen[v] = true;
        }
    }
    // Row 16 has shifted C and D by 28 places, so it is PC-2 itself.
    const std::uint8_t pc2Start[6] = {14, 17, 11, 24, 1, 5};
    // Row 1 above is this start with one added to each entry, which is the single-place shift of
    // the first round.
    QVERIFY(std::memcmp(SubKeySelect[15], pc2Start, 6) == 0);

    // S1's first row as published (14 4 13 1 ...) and S8's last entry (11), read back from the planes.
    auto value = [](int s, int x) {
        // SBoxBits holds four bit planes with plane 0 weighted 8, and index x counts along a row,
        // so x 0 to 15 is row 0 and x 63 is the last entry of row 3.
        return SBoxBits[0][s][x] * 8 + SBoxBits[1][s][x] * 4 + SBoxBits[2][s][x] * 2 + SBoxBits[3][s][x];
    };
    const int s1Row0[16] = {14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7};
    for (int x = 0; x < 16; ++x)
        QCOMPARE(value(0, x), s1Row0[x]);
    QCOMPARE(value(7, 63), 11);

    const std::uint8_t s1Landing[4] = {9, 17, 23, 31};
    QVERIFY(std::memcmp(SBoxLanding[0], s1Landing, 4) == 0);
    bool landed[33] = {};
    for (const auto &box : SBoxLanding)
        for (std::uint8_t d : box) {
            // No S-box output may land on a position another output already took, and each
            // position lies between 1 and 32.
            QVERIFY(d >= 1 && d <= 32 && !landed[d]);
            landed[d] = true;
        }
}

void TestUnitDESCrypt::knownAnswers_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");

    // Each non-comment line holds four fields: a name, then key, plain and cipher as hex. Rows are
    // named name-count so repeated names stay distinct.
    QFile file(QStringLiteral(TESSARINE_TEST_DATA "/des_sp800_17_ecb.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    int count = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> f = line.simplified().split(' ');
        QCOMPARE(f.size(), 4);
        QTest::addRow("%s-%d", f[0].constData(), ++count) << f[1] << f[2] << f[3];
    }
}

void TestUnitDESCrypt::knownAnswers()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    const Block k = blockFromHex(key);
    // Both directions are checked against the same vector, which exercises the enciphering and the
    // deciphering order of the round keys.
    QCOMPARE(runBlock(k, 1, blockFromHex(plain)), blockFromHex(cipher));
    QCOMPARE(runBlock(k, 0, blockFromHex(cipher)), blockFromHex(plain));
}

void TestUnitDESCrypt::roundTripRandom()
{
    // A fixed seed makes every failing case reproducible.
    QRandomGenerator rng(20130407);
    for (int i = 0; i < 2000; ++i) {
        const Block key = randomBlock(rng);
        const Block plain = randomBlock(rng);
        // Any nonzero direction from 1 to 255 must encipher, and direction 0 must undo it.
        const Block cipher = runBlock(key, static_cast<std::uint8_t>(1 + rng.bounded(255)), plain);
        QCOMPARE(runBlock(key, 0, cipher), plain);
    }
}

void TestUnitDESCrypt::parityBitsIgnored()
{
    QRandomGenerator rng(46);
    for (int i = 0; i < 200; ++i) {
        const Block key = randomBlock(rng);
        std::uint8_t a[8], b[8];
        for (int j = 0; j < 8; ++j) {
            a[j] = key[j];
            // Only the low bit of each byte may change, because bounded(2) yields 0 or 1. That low
            // bit is the DES parity bit, which PC-1 never selects.
            b[j] = static_cast<std::uint8_t>(key[j] ^ rng.bounded(2)); // flip some parity bits
        }
        std::uint8_t first[16][48];
        MakeSubkeys(a, 0);
        // SubKeys is overwritten by the next MakeSubkeys, so the first schedule is copied out
        // before the second is built.
        std::memcpy(first, SubKeys, sizeof first);
        MakeSubkeys(b, 0);
        QVERIFY(std::memcmp(first, SubKeys, sizeof first) == 0);
    }
}

void TestUnitDESCrypt::slotOrderOfDirections()
{
    QRandomGenerator rng(17);
    const Block key = randomBlock(rng);
    std::uint8_t k[8];
    std::memcpy(k, key.data(), 8);
    std::uint8_t forward[16][48];
    MakeSubkeys(k, 7);
    std::memcpy(forward, SubKeys, sizeof forward);
    MakeSubkeys(k, 0);
    for (int r = 1; r <= 16; ++r)
        QVERIFY2(std::memcmp(SubKeys[r - 1], forward[16 - r], 48) == 0, qPrintable(QString::number(r)));
    // And the slots are not all alike, so the comparison above says something.
    QVERIFY(std::memcmp(forward[0], forward[1], 48) != 0);
}

void TestUnitDESCrypt::sameBufferInAndOut()
{
    QRandomGenerator rng(8);
    for (std::uint8_t direction : {std::uint8_t(0), std::uint8_t(1)}) {
        const Block key = randomBlock(rng);
        const Block plain = randomBlock(rng);
        // runBlock leaves SubKeys set for this key and direction, and the in-place call below
        // relies on that schedule still being present.
        const Block expected = runBlock(key, direction, plain);
        std::uint8_t buffer[8];
        std::memcpy(buffer, plain.data(), 8);
        // Input and output are the same buffer, so DecryptBlock must finish reading the block
        // before it writes any byte.
        DecryptBlock(buffer, buffer);
        QVERIFY(std::memcmp(buffer, expected.data(), 8) == 0);
    }
}

void TestUnitDESCrypt::foldKey_data()
{
    QTest::addColumn<QByteArray>("keyString");
    QTest::addColumn<QByteArray>("folded");

    QTest::newRow("empty") << QByteArray() << QByteArray::fromHex("0000000000000000");
    QTest::newRow("three bytes") << QByteArray("abc") << QByteArray::fromHex("0061626300000000");
    // Byte i lands at position (i + 1) mod 8, so the last byte comes to the front. "abc" shows the
    // same shift with zeros after it.
    QTest::newRow("eight bytes rotate right") << QByteArray("51870926") << QByteArray("65187092");
    // Byte 9 onwards adds onto the earlier ones: K[0] = k8 + k16, K[j] = kj + k(j+8).
    QTest::newRow("sixteen bytes") << QByteArray::fromHex("0102030405060708 1011121314151617")
                                   << QByteArray::fromHex("1F1113151719 1B1D");
    // Bytes 0 and 8 (FF + 02) both land in K[1], and bytes 7 and 15 (80 + 81) both land in K[0].
    // Each sum is 0x101, which keeps only 01.
    QTest::newRow("sums wrap at 256") << QByteArray::fromHex("FF000000000000 80 02000000000000 81")
                                      << QByteArray::fromHex("0101000000000000");
    // '8' lands on '0' and '9' lands on '1' (0x31 + 0x39 = 0x6A, j), and the remaining bytes only
    // rotate.
    QTest::newRow("ten bytes") << QByteArray("0123456789") << QByteArray("7hj23456"); // 0x30 + 0x38 = h
}

void TestUnitDESCrypt::foldKey()
{
    QFETCH(QByteArray, keyString);
    QFETCH(QByteArray, folded);
    const Block k = FoldKey(std::string_view(keyString.constData(), keyString.size()));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(k.data()), 8), folded);
}

void TestUnitDESCrypt::decryptHexString_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QByteArray>("prefilled");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray key = "51870926";
    const QByteArray story = "\xca\xd8\xd6\xea\xb4\xfd\xcd\xc3: a farmer waits by the stump."; // GBK bytes
    const QByteArray storyHex = encipherToHex(story, key);
    const QByteArray oneBlock = "8 bytes!";
    const QByteArray oneBlockHex = encipherToHex(oneBlock, key);
    // Eight bytes need no padding, so exactly 16 digits come out.
    QCOMPARE(oneBlockHex.size(), 16);

    QTest::newRow("story") << storyHex << QByteArray() << story;
    QTest::newRow("lower-case digits") << storyHex.toLower() << QByteArray() << story;
    QTest::newRow("appends to what result holds") << storyHex << QByteArray("> ") << QByteArray("> " + story);
    QTest::newRow("16 digits, one block") << oneBlockHex << QByteArray() << oneBlock;
    QTest::newRow("zero byte first") << encipherToHex(QByteArray("\0abcdefg", 8), key) << QByteArray()
                                     << QByteArray();
    QTest::newRow("zero byte in the middle drops later blocks")
        << encipherToHex(QByteArray("abc\0defghijklmnop", 17), key) << QByteArray() << QByteArray("abc");

    // A lone final digit is a byte of its own; the last block is that byte and seven zeros.
    Block tail{};
    tail[0] = 0x0B;
    QTest::newRow("17 digits") << oneBlockHex + "b" << QByteArray()
                               << oneBlock + decipherOneBlock(tail, key);
    Block pair{};
    pair[0] = 0x7E;
    // Two digits, fewer than one block, still decode as one byte padded with seven zeros.
    QTest::newRow("2 digits") << QByteArray("7E") << QByteArray() << decipherOneBlock(pair, key);

    // Every failure leaves the result empty, whatever it held.
    QTest::newRow("empty text") << QByteArray() << QByteArray("old") << QByteArray();
    // A single non-hex digit anywhere rejects the whole text, and the old contents are cleared
    // rather than kept.
    QTest::newRow("G at the start") << "G" + storyHex.mid(1) << QByteArray("old") << QByteArray();
    QTest::newRow("blank in the middle") << storyHex.left(10) + " " + storyHex.mid(11) << QByteArray("old")
                                         << QByteArray();
    QTest::newRow("sign") << "+" + storyHex.mid(1) << QByteArray() << QByteArray();
    QTest::newRow("0x prefix") << "0x" + storyHex << QByteArray() << QByteArray();
    QTest::newRow("bad last digit") << storyHex.chopped(1) + "g" << QByteArray("old") << QByteArray();
    QTest::newRow("bad lone digit") << oneBlockHex + "-" << QByteArray() << QByteArray();
    // Two bytes replace two digits, so the length is unchanged and only the characters are at
    // fault.
    QTest::newRow("non-ASCII byte") << storyHex.left(4) + "\xc3\xa9" + storyHex.mid(6) << QByteArray()
                                    << QByteArray();
    // An embedded zero byte is rejected like any other non-digit instead of ending the text early.
    QTest::newRow("zero byte in the text") << storyHex.left(4) + QByteArray(1, '\0') + storyHex.mid(5)
                                           << QByteArray() << QByteArray();
}

void TestUnitDESCrypt::decryptHexString()
{
    QFETCH(QByteArray, hex);
    QFETCH(QByteArray, prefilled);
    QFETCH(QByteArray, expected);
    std::string result = prefilled.toStdString();
    // The key must match the one decryptHexString_data used to build its rows.
    DecryptHexString(std::string_view(hex.constData(), hex.size()), "51870926", result);
    QCOMPARE(QByteArray::fromStdString(result), expected);
}

void TestUnitDESCrypt::decryptAcrossKeys_data()
{
    QTest::addColumn<QByteArray>("encipherKey");
    QTest::addColumn<QByteArray>("decipherKey");
    QTest::addColumn<bool>("same");

    QTest::newRow("empty key") << QByteArray() << QByteArray() << true;
    QTest::newRow("3-byte key") << QByteArray("abc") << QByteArray("abc") << true;
    QTest::newRow("8-byte key") << QByteArray("51870926") << QByteArray("51870926") << true;
    // A 16-byte key folds its second half onto the first, so both sides fold the same bytes.
    QTest::newRow("16-byte key") << QByteArray("0123456789abcdef") << QByteArray("0123456789abcdef") << true;
    // Folding: "12345678" + "\x01" adds 1 to K[1]; the same folded bytes as "22345678".
    QTest::newRow("wrapping key folds alike") << QByteArray("22345678") << QByteArray("12345678\x01") << true;
    // '5' and '4' differ only in the bit that DES never reads.
    QTest::newRow("keys differing in parity bits") << QByteArray("51870926") << QByteArray("41870926") << true;
    // '6' (0x36) and '5' (0x35) differ in bit 1 as well as the parity bit, so the DES key changes.
    QTest::newRow("another key") << QByteArray("51870926") << QByteArray("51870925") << false;
    // Swapping the first two bytes changes '5' (0x35) to '1' (0x31) at the front, which differ in
    // bit 2, a bit DES reads.
    QTest::newRow("rotated key") << QByteArray("51870926") << QByteArray("15870926") << false;
}

void TestUnitDESCrypt::decryptAcrossKeys()
{
    QFETCH(QByteArray, encipherKey);
    QFETCH(QByteArray, decipherKey);
    QFETCH(bool, same);
    // The text is 54 bytes with no zero byte, so it pads to seven blocks and the cut at the first
    // zero returns it whole under the right key.
    const QByteArray plain = "A story long enough for several blocks of eight bytes.";
    const QByteArray hex = encipherToHex(plain, encipherKey);
    std::string result;
    DecryptHexString(hex.toStdString(), std::string_view(decipherKey.constData(), decipherKey.size()), result);
    // A wrong key need not give an empty result. The check only requires the decoded text to
    // differ from the plain text.
    QCOMPARE(QByteArray::fromStdString(result) == plain, same);
}

// The tests need no GUI, so a core application drives them.
QTEST_GUILESS_MAIN(TestUnitDESCrypt)
#include "tst_unit_descrypt.moc"
