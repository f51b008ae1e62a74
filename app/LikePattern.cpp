#include "LikePattern.h"

#include <string.h> // memchr, memcmp

namespace {

// Length in bytes of the UTF-8 character that starts with this byte (1 for a stray byte).
qsizetype characterLength(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// The number of bytes of text, from `at`, that the piece matches there ('_' taking one character);
// -1 when it does not match there.
qsizetype matchPieceAt(QByteArrayView text, qsizetype at, QByteArrayView piece)
{
    qsizetype t = at;
    for (qsizetype p = 0; p < piece.size();) {
        if (t >= text.size())
            return -1;
        if (piece[p] == '_') {
            t += characterLength(static_cast<unsigned char>(text[t]));
            ++p;
            continue;
        }
        if (piece[p] != text[t])
            return -1;
        ++t;
        ++p;
    }
    return t > text.size() ? -1 : t - at;
}

// Where the piece (without '_') first stands in the text from `from`; -1 when it does not. The search
// looks for the piece's last byte with memchr, which goes through the text many bytes at a time: in
// Chinese text that byte is a continuation byte that few characters share, so candidates are rare,
// and each is checked with memcmp.
qsizetype findPiece(QByteArrayView text, qsizetype from, QByteArrayView piece)
{
    const qsizetype length = piece.size();
    if (text.size() - from < length)
        return -1;
    const char last = piece[length - 1];
    const char *const begin = text.data();
    const char *scan = begin + from + length - 1;
    const char *const end = begin + text.size();
    while (scan < end) {
        const void *hit = memchr(scan, last, static_cast<size_t>(end - scan));
        if (!hit)
            return -1;
        const char *candidate = static_cast<const char *>(hit) - (length - 1);
        if (memcmp(candidate, piece.data(), static_cast<size_t>(length - 1)) == 0)
            return candidate - begin;
        scan = static_cast<const char *>(hit) + 1;
    }
    return -1;
}

} // namespace

LikePattern::LikePattern(QByteArrayView pattern)
{
    const QByteArray folded = foldCase(pattern);
    m_pieces = folded.split('%');
    m_anchoredStart = !folded.startsWith('%');
    m_anchoredEnd = !folded.endsWith('%');
}

namespace {

// Whether the byte at `at` starts U+FFFE or U+FFFF (EF BF BE, EF BF BF).
bool startsNoncharacter(QByteArrayView text, qsizetype at)
{
    return text[at] == '\xEF' && at + 2 < text.size() && text[at + 1] == '\xBF' &&
           (text[at + 2] == '\xBE' || text[at + 2] == '\xBF');
}

} // namespace

QByteArray LikePattern::foldCase(QByteArrayView text)
{
    QByteArray folded(text.data(), text.size());
    for (qsizetype i = 0; i < folded.size(); ++i) {
        char &c = folded[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (startsNoncharacter(folded, i))
            folded[i + 2] = '\xBD';
    }
    return folded;
}

bool LikePattern::matches(QByteArrayView text) const
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if ((text[i] >= 'A' && text[i] <= 'Z') || startsNoncharacter(text, i))
            return matchesFolded(foldCase(text));
    return matchesFolded(text);
}

bool LikePattern::matchesFolded(QByteArrayView text) const
{
    // Each piece has a fixed length in characters, so taking the earliest place for each piece in turn
    // finds a match whenever there is one.
    qsizetype at = 0;
    const qsizetype last = m_pieces.size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        const QByteArray &piece = m_pieces[i];
        if (i == 0 && m_anchoredStart) {
            const qsizetype length = matchPieceAt(text, 0, piece);
            if (length < 0)
                return false;
            at = length;
            if (last == 0)
                return !m_anchoredEnd || at == text.size();
            continue;
        }
        if (i == last && m_anchoredEnd) {
            // The last piece must end exactly at the end of the text: try the places it could start.
            for (qsizetype start = text.size(); start >= at; --start) {
                const auto byte = start < text.size() ? static_cast<unsigned char>(text[start]) : 0;
                if (byte >= 0x80 && byte < 0xC0) // inside a character
                    continue;
                const qsizetype length = matchPieceAt(text, start, piece);
                if (length >= 0 && start + length == text.size())
                    return true;
                if (start == 0)
                    break;
            }
            return false;
        }
        if (piece.isEmpty())
            continue;
        if (!piece.contains('_')) {
            const qsizetype found = findPiece(text, at, piece);
            if (found < 0)
                return false;
            at = found + piece.size();
            continue;
        }
        qsizetype start = at;
        qsizetype length = -1;
        for (; start < text.size(); start += characterLength(static_cast<unsigned char>(text[start])))
            if ((length = matchPieceAt(text, start, piece)) >= 0)
                break;
        if (length < 0)
            return false;
        at = start + length;
    }
    return true;
}
