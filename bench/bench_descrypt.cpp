// Throughput of story decoding: one realistic story (about 600 plaintext bytes) decoded over and over,
// and a whole collection of 4,000 such stories, each as the median of several runs.
#include "Unit_DESCrypt.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Unit_DESCrypt;

namespace {

const char *const storyKey = "51870926";

// GBK-like text: two-byte characters (lead 0xB0..0xF7, trail 0xA1..0xFE) with some ASCII.
std::string makeStory(std::mt19937 &rng, std::size_t bytes)
{
    std::string s;
    while (s.size() + 2 <= bytes) {
        if (rng() % 10 == 0) {
            s.push_back(static_cast<char>('a' + rng() % 26));
        } else {
            s.push_back(static_cast<char>(0xB0 + rng() % 0x48));
            s.push_back(static_cast<char>(0xA1 + rng() % 0x5E));
        }
    }
    return s;
}

std::string encipherToHex(std::string plain)
{
    const auto folded = FoldKey(storyKey);
    std::uint8_t key[8];
    std::memcpy(key, folded.data(), 8);
    MakeSubkeys(key, 1);
    plain.resize((plain.size() + 7) / 8 * 8, '\0');
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (std::size_t i = 0; i < plain.size(); i += 8) {
        std::uint8_t block[8];
        std::memcpy(block, plain.data() + i, 8);
        DecryptBlock(block, block);
        for (std::uint8_t b : block) {
            hex.push_back(digits[b >> 4]);
            hex.push_back(digits[b & 15]);
        }
    }
    return hex;
}

template <typename F>
double medianSeconds(int runs, F &&work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main()
{
    std::mt19937 rng(2013);
    const std::string story = makeStory(rng, 600);
    const std::string hex = encipherToHex(story);

    std::size_t sink = 0;
    constexpr int repeats = 2000;
    const double single = medianSeconds(9, [&] {
        for (int i = 0; i < repeats; ++i) {
            std::string result;
            DecryptHexString(hex, storyKey, result);
            sink += result.size();
        }
    });
    std::printf("one story (%zu plaintext bytes, %zu hex digits): %.1f us per decode, %.2f MB/s of plaintext\n",
                story.size(), hex.size(), single / repeats * 1e6, story.size() * repeats / single / 1e6);

    std::vector<std::string> collection;
    std::size_t plainBytes = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::string s = makeStory(rng, 600);
        plainBytes += s.size();
        collection.push_back(encipherToHex(s));
    }
    const double whole = medianSeconds(5, [&] {
        for (const std::string &h : collection) {
            std::string result;
            DecryptHexString(h, storyKey, result);
            sink += result.size();
        }
    });
    std::printf("4,000 stories: %.1f ms for the collection, %.2f MB/s of plaintext\n", whole * 1e3,
                plainBytes / whole / 1e6);
    return sink == 0; // keeps the work from being optimised away
}
