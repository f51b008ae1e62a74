// CodePage936: the program's 8-bit text encoding, code page 936 (GBK).
//
// Stories are enciphered as GBK bytes, so text goes through here on its way into and out of the
// cipher. Conversion never throws: bytes that are not valid GBK decode as U+FFFD, and characters that
// GBK cannot hold encode as '?'. Byte 0x80 is the euro sign, as in code page 936.
#pragma once

#include <QByteArray>
#include <QString>

namespace CodePage936 {

QByteArray encode(QStringView text);
QString decode(QByteArrayView bytes);
// True when every character of the text has a GBK form (encode would not write '?' for it).
bool canEncode(QStringView text);

} // namespace CodePage936
