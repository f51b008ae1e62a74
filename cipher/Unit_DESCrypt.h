// Unit_DESCrypt: the story cipher.
//
// DES (FIPS 46-3) on 8-byte blocks, kept bit-per-byte in arrays of this unit, and the story decoding
// built on it: key folding, hexadecimal reading, block-by-block (ECB) deciphering and the cut at the
// first zero byte. Standard C++ only.
//
// The round keys and work bits live in this unit, so nothing here is reentrant: run one key schedule
// and its blocks to the end before starting another, on one thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Unit_DESCrypt {

// Bits are numbered 1..64 as in FIPS 46-3: bit 1 is the most significant bit of byte 0. Every bit of
// the working state is one byte holding 0 or 1; bit n of an array is stored at index n - 1.
extern std::uint8_t SubKeys[16][48];              // slot r at [r-1], bit j at [j-1]
extern std::uint8_t BitsCD[56], BitsL[32], BitsR[32], BitsNext[32];

// Position (1..56) in BitsCD of bit j of round key i: PC-2 composed with the rotations of C and D,
// so the halves never move at run time.
extern const std::uint8_t SubKeySelect[16][48];   // values 1..56
// SBoxBits[k][s][x]: output bit k+1 (k = 0 the most significant) of S-box s+1 at row x / 16 and
// column x % 16, where x puts the S-box input's outer bits above its four middle bits.
extern const std::uint8_t SBoxBits[4][8][64];     // values 0/1
// SBoxLanding[s][k]: the position (1..32) in the new right half where output bit k+1 of S-box s+1
// lands, which is where the permutation P puts it.
extern const std::uint8_t SBoxLanding[8][4];      // values 1..32

// Fills SubKeys from the key (parity bits ignored). Direction 0 stores the round keys in deciphering
// order (slot r holds round key 17 - r); any other value in enciphering order.
void MakeSubkeys(const std::uint8_t (&key)[8], std::uint8_t direction);

// Runs one block through DES with the round keys in SubKeys. Input and output may be the same buffer.
void DecryptBlock(const std::uint8_t (&input)[8], std::uint8_t (&output)[8]);

// Folds a key string of any length into 8 key bytes: byte i (counting from 1) is added, modulo 256,
// to key byte i mod 8.
std::array<std::uint8_t, 8> FoldKey(std::string_view keyString);

// Reads hexText as pairs of hexadecimal digits (a final single digit is a byte of its own), deciphers
// them block by block under FoldKey(keyString), appends the bytes to result and ends result at its
// first zero byte. On any failure (a character that is not a hexadecimal digit, an empty text, no
// memory) result is left empty. Never throws.
void DecryptHexString(std::string_view hexText, std::string_view keyString, std::string &result);

} // namespace Unit_DESCrypt
