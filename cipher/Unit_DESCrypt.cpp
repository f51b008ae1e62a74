#include "Unit_DESCrypt.h"

#include <cstring>
#include <utility>
#include <new>

namespace Unit_DESCrypt {

std::uint8_t SubKeys[16][48];
std::uint8_t BitsCD[56], BitsL[32], BitsR[32], BitsNext[32];

namespace {

// The tables of FIPS 46-3, 1-based bit positions as published.
constexpr std::uint8_t IP[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

constexpr std::uint8_t E[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
    12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
    22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

constexpr std::uint8_t P[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

constexpr std::uint8_t PC1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr std::uint8_t PC2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
    23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
    44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr std::uint8_t Shifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr std::uint8_t SBox[8][64] = {
    {14, 4,  13, 1,  2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0,  7,
     0,  15, 7,  4,  14, 2,  13, 1,  10, 6,  12, 11, 9,  5,  3,  8,
     4,  1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,  3,  10, 5,  0,
     15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7,  2,  13, 12, 0,  5,  10,
     3,  13, 4,  7,  15, 2,  8,  14, 12, 0,  1,  10, 6,  9,  11, 5,
     0,  14, 7,  11, 10, 4,  13, 1,  5,  8,  12, 6,  9,  3,  2,  15,
     13, 8,  10, 1,  3,  15, 4,  2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6,  3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,
     13, 7,  0,  9,  3,  4,  6,  10, 2,  8,  5,  14, 12, 11, 15, 1,
     13, 6,  4,  9,  8,  15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,
     1,  10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3,  0,  6,  9,  10, 1,  2,  8,  5,  11, 12, 4,  15,
     13, 8,  11, 5,  6,  15, 0,  3,  4,  7,  2,  12, 1,  10, 14, 9,
     10, 6,  9,  0,  12, 11, 7,  13, 15, 1,  3,  14, 5,  2,  8,  4,
     3,  15, 0,  6,  10, 1,  13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0,  14, 9,
     14, 11, 2,  12, 4,  7,  13, 1,  5,  0,  15, 10, 3,  9,  8,  6,
     4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3,  0,  14,
     11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11,
     10, 15, 4,  2,  7,  12, 9,  5,  6,  1,  13, 14, 0,  11, 3,  8,
     9,  14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,
     4,  3,  2,  12, 9,  5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5,  10, 6,  1,
     13, 0,  11, 7,  4,  9,  1,  10, 14, 3,  5,  12, 2,  15, 8,  6,
     1,  4,  11, 13, 12, 3,  7,  14, 10, 15, 6,  8,  0,  5,  9,  2,
     6,  11, 13, 8,  1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,
     1,  15, 13, 8,  10, 3,  7,  4,  12, 5,  6,  11, 0,  14, 9,  2,
     7,  11, 4,  1,  9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,
     2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

struct SubKeySelectTable {
    std::uint8_t v[16][48];
};

constexpr SubKeySelectTable makeSubKeySelect()
{
    SubKeySelectTable t{};
    int shift = 0;
    for (int i = 0; i < 16; ++i) {
        shift += Shifts[i];
        for (int j = 0; j < 48; ++j) {
            const int q = PC2[j];
            t.v[i][j] = static_cast<std::uint8_t>(q <= 28 ? (q - 1 + shift) % 28 + 1
                                                          : 28 + (q - 29 + shift) % 28 + 1);
        }
    }
    return t;
}

struct SBoxBitsTable {
    std::uint8_t v[4][8][64];
};

constexpr SBoxBitsTable makeSBoxBits()
{
    SBoxBitsTable t{};
    for (int k = 0; k < 4; ++k)
        for (int s = 0; s < 8; ++s)
            for (int x = 0; x < 64; ++x)
                t.v[k][s][x] = static_cast<std::uint8_t>((SBox[s][x] >> (3 - k)) & 1);
    return t;
}

// Where the output bit k (0..3) of S-box s (0..7) lands after P, as a 0-based index into BitsNext.
struct SBoxTargetTable {
    std::uint8_t v[8][4];
};

constexpr SBoxTargetTable makeSBoxTargets()
{
    SBoxTargetTable t{};
    for (int d = 0; d < 32; ++d) {
        const int source = P[d] - 1; // 0-based S-box output bit that P puts at position d + 1
        t.v[source / 4][source % 4] = static_cast<std::uint8_t>(d);
    }
    return t;
}

// E as 0-based indices into the right half.
struct ExpansionTable {
    std::uint8_t v[48];
};

constexpr ExpansionTable makeExpansion()
{
    ExpansionTable t{};
    for (int i = 0; i < 48; ++i)
        t.v[i] = static_cast<std::uint8_t>(E[i] - 1);
    return t;
}

constexpr ExpansionTable expansion = makeExpansion();
constexpr SubKeySelectTable subKeySelectTable = makeSubKeySelect();
constexpr SBoxBitsTable sBoxBitsTable = makeSBoxBits();
constexpr SBoxTargetTable sBoxTargets = makeSBoxTargets();

static_assert(subKeySelectTable.v[0][0] == 15 && subKeySelectTable.v[0][1] == 18 &&
              subKeySelectTable.v[0][5] == 6);
static_assert(sBoxTargets.v[0][0] == 8 && sBoxTargets.v[0][1] == 16 && sBoxTargets.v[0][2] == 22 &&
              sBoxTargets.v[0][3] == 30);

// The value of each byte as a hexadecimal digit; 0xFF for a byte that is not one.
struct HexTable {
    std::uint8_t v[256];
};

constexpr HexTable makeHexTable()
{
    HexTable t{};
    for (int c = 0; c < 256; ++c)
        t.v[c] = c >= '0' && c <= '9'   ? static_cast<std::uint8_t>(c - '0')
                 : c >= 'A' && c <= 'F' ? static_cast<std::uint8_t>(c - 'A' + 10)
                 : c >= 'a' && c <= 'f' ? static_cast<std::uint8_t>(c - 'a' + 10)
                                        : 0xFF;
    return t;
}

constexpr HexTable hexTable = makeHexTable();
static_assert(hexTable.v[std::uint8_t('7')] == 7 && hexTable.v[std::uint8_t('b')] == 11 &&
              hexTable.v[std::uint8_t('F')] == 15 && hexTable.v[std::uint8_t('g')] == 0xFF);

// One S-box of a round, for S-box S known at compile time, so that every table index below is a
// constant: the six right-half bits it takes through E (with the round key), the index put together
// from them with shifts and ors and no branch, and each of its four output bits, one lookup in
// SBoxBits each, landing at its place after P in the next half.
template <int S>
inline void sBoxStep(const std::uint8_t *__restrict k, const std::uint8_t *__restrict r,
                     const std::uint8_t *__restrict l, std::uint8_t *__restrict next);

} // namespace

// The public tables are the compile-time results, laid out exactly as declared. The macros expand to
// the elements F(0), F(1), ... row by row, each row in braces of its own.
#define TESSARINE_E4(n) F(n), F((n) + 1), F((n) + 2), F((n) + 3)
#define TESSARINE_E16(n) TESSARINE_E4(n), TESSARINE_E4((n) + 4), TESSARINE_E4((n) + 8), TESSARINE_E4((n) + 12)
#define TESSARINE_E64(n) TESSARINE_E16(n), TESSARINE_E16((n) + 16), TESSARINE_E16((n) + 32), TESSARINE_E16((n) + 48)
#define TESSARINE_E256(n) TESSARINE_E64(n), TESSARINE_E64((n) + 64), TESSARINE_E64((n) + 128), TESSARINE_E64((n) + 192)

#define TESSARINE_R48(n) {TESSARINE_E16(n), TESSARINE_E16((n) + 16), TESSARINE_E16((n) + 32)}
#define TESSARINE_R48X4(n) TESSARINE_R48(n), TESSARINE_R48((n) + 48), TESSARINE_R48((n) + 96), TESSARINE_R48((n) + 144)
#define F(n) subKeySelectTable.v[(n) / 48][(n) % 48]
const std::uint8_t SubKeySelect[16][48] = {TESSARINE_R48X4(0), TESSARINE_R48X4(192), TESSARINE_R48X4(384),
                                           TESSARINE_R48X4(576)};
#undef F
#undef TESSARINE_R48X4
#undef TESSARINE_R48

#define TESSARINE_R64(n) {TESSARINE_E64(n)}
#define TESSARINE_P512(n)                                                                                    \
    {TESSARINE_R64(n), TESSARINE_R64((n) + 64), TESSARINE_R64((n) + 128), TESSARINE_R64((n) + 192),           \
     TESSARINE_R64((n) + 256), TESSARINE_R64((n) + 320), TESSARINE_R64((n) + 384), TESSARINE_R64((n) + 448)}
#define F(n) sBoxBitsTable.v[(n) / 512][(n) / 64 % 8][(n) % 64]
const std::uint8_t SBoxBits[4][8][64] = {TESSARINE_P512(0), TESSARINE_P512(512), TESSARINE_P512(1024),
                                         TESSARINE_P512(1536)};
#undef F
#undef TESSARINE_P512
#undef TESSARINE_R64

#define TESSARINE_R4(n) {TESSARINE_E4(n)}
#define F(n) static_cast<std::uint8_t>(sBoxTargets.v[(n) / 4][(n) % 4] + 1)
const std::uint8_t SBoxLanding[8][4] = {TESSARINE_R4(0),  TESSARINE_R4(4),  TESSARINE_R4(8),  TESSARINE_R4(12),
                                        TESSARINE_R4(16), TESSARINE_R4(20), TESSARINE_R4(24), TESSARINE_R4(28)};
#undef F
#undef TESSARINE_R4

#undef TESSARINE_E256
#undef TESSARINE_E64
#undef TESSARINE_E16
#undef TESSARINE_E4

namespace {

template <int S>
inline void sBoxStep(const std::uint8_t *__restrict k, const std::uint8_t *__restrict r,
                     const std::uint8_t *__restrict l, std::uint8_t *__restrict next)
{
    constexpr int m = 6 * S;
    const int x = (k[m] ^ r[expansion.v[m]]) << 5 | (k[m + 5] ^ r[expansion.v[m + 5]]) << 4 |
                  (k[m + 1] ^ r[expansion.v[m + 1]]) << 3 | (k[m + 2] ^ r[expansion.v[m + 2]]) << 2 |
                  (k[m + 3] ^ r[expansion.v[m + 3]]) << 1 | (k[m + 4] ^ r[expansion.v[m + 4]]);
    [&]<int... Bit>(std::integer_sequence<int, Bit...>) {
        ((next[sBoxTargets.v[S][Bit]] = static_cast<std::uint8_t>(SBoxBits[Bit][S][x] ^ l[sBoxTargets.v[S][Bit]])), ...);
    }(std::make_integer_sequence<int, 4>{});
}

} // namespace

void MakeSubkeys(const std::uint8_t (&key)[8], std::uint8_t direction)
{
    // PC-1 never reads the parity bits 8, 16, ..., 64.
    for (int n = 0; n < 56; ++n) {
        const int bit = PC1[n] - 1;
        BitsCD[n] = static_cast<std::uint8_t>((key[bit / 8] >> (7 - bit % 8)) & 1);
    }
    for (int i = 0; i < 16; ++i) {
        std::uint8_t *slot = SubKeys[direction == 0 ? 15 - i : i];
        for (int j = 0; j < 48; ++j)
            slot[j] = BitsCD[SubKeySelect[i][j] - 1];
    }
}

void DecryptBlock(const std::uint8_t (&input)[8], std::uint8_t (&output)[8])
{
    // Initial permutation. The whole input is read here, before any output byte is written.
    // Unrolled, so that every bit's byte and shift are constants.
    [&]<int... N>(std::integer_sequence<int, N...>) {
        ((BitsL[N] = static_cast<std::uint8_t>((input[(IP[N] - 1) / 8] >> (7 - (IP[N] - 1) % 8)) & 1),
          BitsR[N] = static_cast<std::uint8_t>((input[(IP[32 + N] - 1) / 8] >> (7 - (IP[32 + N] - 1) % 8)) & 1)),
         ...);
    }(std::make_integer_sequence<int, 32>{});

    // Each round writes f(R) ^ L into the third array, and the roles move on: the old R becomes L,
    // the new bits become R, and the old L is free for the next round. No half is copied; the last
    // round's halves are put back in BitsL and BitsR at the end. The arrays never overlap, which the
    // restrict pointers tell the compiler so that it keeps the round key and indices in registers.
    std::uint8_t *__restrict l = BitsL;
    std::uint8_t *__restrict r = BitsR;
    std::uint8_t *__restrict next = BitsNext;
    for (int round = 0; round < 16; ++round) {
        const std::uint8_t *__restrict k = SubKeys[round];
        [&]<int... S>(std::integer_sequence<int, S...>) {
            (sBoxStep<S>(k, r, l, next), ...);
        }(std::make_integer_sequence<int, 8>{});
        std::uint8_t *const freed = l;
        l = r;
        r = next;
        next = freed;
    }
    if (l != BitsL) {
        std::uint8_t halves[64];
        std::memcpy(halves, l, 32);
        std::memcpy(halves + 32, r, 32);
        std::memcpy(BitsL, halves, 32);
        std::memcpy(BitsR, halves + 32, 32);
    }
    // Inverse initial permutation of R16 L16, packed most significant bit first.
    for (int j = 0; j < 8; ++j) {
        output[j] = static_cast<std::uint8_t>(
            BitsL[7 - j] << 7 | BitsR[7 - j] << 6 | BitsL[15 - j] << 5 | BitsR[15 - j] << 4 |
            BitsL[23 - j] << 3 | BitsR[23 - j] << 2 | BitsL[31 - j] << 1 | BitsR[31 - j]);
    }
}

std::array<std::uint8_t, 8> FoldKey(std::string_view keyString)
{
    std::array<std::uint8_t, 8> key{};
    for (std::size_t i = 1; i <= keyString.size(); ++i)
        key[i % 8] = static_cast<std::uint8_t>(key[i % 8] + static_cast<std::uint8_t>(keyString[i - 1]));
    return key;
}

void DecryptHexString(std::string_view hexText, std::string_view keyString, std::string &result)
{
    try {
        const std::array<std::uint8_t, 8> folded = FoldKey(keyString);
        std::uint8_t key[8];
        std::memcpy(key, folded.data(), sizeof key);
        MakeSubkeys(key, 0);

        // Every digit is checked before the first block, so a bad digit anywhere fails the whole text.
        // An empty text is one empty pair, which is not a number.
        if (hexText.empty()) {
            result.clear();
            return;
        }
        const auto *digits = reinterpret_cast<const unsigned char *>(hexText.data());
        const std::size_t count = hexText.size();
        std::uint8_t bad = 0;
        for (std::size_t p = 0; p < count; ++p)
            bad |= hexTable.v[digits[p]] & 0x80; // only 0xFF has the high bit
        if (bad) {
            result.clear();
            return;
        }
        // Pairs are bytes; a single final digit is a byte of its own (0..15). Blocks are filled straight
        // from the digits and deciphered in place.
        const std::size_t bytes = (count + 1) / 2;
        const std::size_t before = result.size();
        result.resize(before + (bytes + 7) / 8 * 8);
        auto *out = reinterpret_cast<std::uint8_t *>(result.data() + before);
        for (std::size_t start = 0; start < bytes; start += 8) {
            std::uint8_t block[8] = {};
            const std::size_t inBlock = bytes - start < 8 ? bytes - start : 8;
            for (std::size_t b = 0; b < inBlock; ++b) {
                const std::size_t p = 2 * (start + b);
                block[b] = p + 1 < count ? static_cast<std::uint8_t>(hexTable.v[digits[p]] << 4 | hexTable.v[digits[p + 1]])
                                         : hexTable.v[digits[p]];
            }
            DecryptBlock(block, block);
            std::memcpy(out + start / 8 * 8, block, sizeof block);
        }
        const std::size_t zero = result.find('\0');
        if (zero != std::string::npos)
            result.resize(zero);
    } catch (...) {
        // Running out of memory is the only thing that can throw above.
        result.clear();
    }
}

} // namespace Unit_DESCrypt
