#include "ReadableStory.h"

#include "CodePage936.h"
#include "Unit_DESCrypt.h"

#include <string>

namespace {

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

QString decipher(QByteArrayView hex, QByteArrayView keyBytes)
{
    std::string result;
    Unit_DESCrypt::DecryptHexString(std::string_view(hex.data(), static_cast<std::size_t>(hex.size())),
                                    std::string_view(keyBytes.data(), static_cast<std::size_t>(keyBytes.size())),
                                    result);
    return CodePage936::decode(QByteArrayView(result.data(), static_cast<qsizetype>(result.size())));
}

} // namespace

QString readableStory(const QString &stored, const QString &key)
{
    return decipher(CodePage936::encode(stored), CodePage936::encode(key));
}

QString readableStory(QByteArrayView storedUtf8, QByteArrayView keyBytes)
{
    // Hexadecimal text is ASCII, which code page 936 leaves as it is: no conversion needed for it.
    if (isAscii(storedUtf8))
        return decipher(storedUtf8, keyBytes);
    return decipher(CodePage936::encode(QString::fromUtf8(storedUtf8)), keyBytes);
}
