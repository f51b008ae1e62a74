#!/usr/bin/env python3
"""Writes a generated idiom collection, for measuring the program with many more entries than it ships.

    tools/gen_collection.py COUNT OUTPUT.json [--seed N]

The entries have the shape and the sizes of the shipped collection (data/idioms.json): a title of four
characters, one pinyin syllable with a tone mark for each, a story of 60 to 260 characters and, for most
entries, a source in 《》. Every character comes from GB2312, so that code page 936 holds them all and
tessarine-mkdb accepts the collection. The same COUNT and seed always give the same file.

Build the program on it in a build folder of its own:

    tools/gen_collection.py 100000 /tmp/collection-100k.json
    cmake -S . -B build-100k -DTESSARINE_CONTENT=/tmp/collection-100k.json && cmake --build build-100k
"""

import argparse
import json
import random
import sys

INITIALS = ["", "b", "p", "m", "f", "d", "t", "n", "l", "g", "k", "h", "j", "q", "x", "zh", "ch", "sh", "r",
            "z", "c", "s", "y", "w"]
FINALS = ["a", "o", "e", "i", "u", "ai", "ei", "ao", "ou", "an", "en", "ang", "eng", "ong", "ian", "iao",
          "uan", "uo", "in", "ing"]
TONED = {"a": "āáǎà", "o": "ōóǒò", "e": "ēéěè", "i": "īíǐì", "u": "ūúǔù"}
PUNCTUATION = "，，，。。；、"


def hanzi_pool():
    """The level-1 characters of GB2312 (rows 0xB0 to 0xD7), all of them in code page 936."""
    pool = []
    for lead in range(0xB0, 0xD8):
        for trail in range(0xA1, 0xFF):
            try:
                pool.append(bytes([lead, trail]).decode("gb2312"))
            except UnicodeDecodeError:
                pass
    return pool


def syllable(rng):
    final = rng.choice(FINALS)
    # The tone mark goes on the first of a, o, e; else on the last vowel.
    at = next((i for i, c in enumerate(final) if c in "aoe"), None)
    if at is None:
        at = max(i for i, c in enumerate(final) if c in TONED)
    toned = final[:at] + TONED[final[at]][rng.randrange(4)] + final[at + 1:]
    return rng.choice(INITIALS) + toned


def story(rng, pool):
    length = rng.randint(60, 260)
    text = []
    while len(text) < length:
        text.extend(rng.choice(pool) for _ in range(rng.randint(4, 14)))
        text.append(rng.choice(PUNCTUATION))
    text[length - 1] = "。"
    return "".join(text[:length])


def entries(count, seed):
    rng = random.Random(seed)
    pool = hanzi_pool()
    for _ in range(count):
        title = "".join(rng.choice(pool) for _ in range(4))
        source = None
        if rng.random() < 0.8:
            source = "《" + "".join(rng.choice(pool) for _ in range(rng.randint(2, 5))) + "》"
        yield {
            "标题": title,
            "读音": " ".join(syllable(rng) for _ in title),
            "故事": story(rng, pool),
            "出自": source,
        }


def main():
    parser = argparse.ArgumentParser(description="Writes a generated idiom collection of COUNT entries.")
    parser.add_argument("count", type=int)
    parser.add_argument("output")
    parser.add_argument("--seed", type=int, default=1)
    arguments = parser.parse_args()
    if arguments.count < 1:
        parser.error("COUNT must be at least 1")
    with open(arguments.output, "w", encoding="utf-8") as out:
        out.write("[\n")
        for i, entry in enumerate(entries(arguments.count, arguments.seed)):
            out.write(("" if i == 0 else ",\n") + json.dumps(entry, ensure_ascii=False))
        out.write("\n]\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
