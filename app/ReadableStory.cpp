#include "ReadableStory.h"

#include "CodePage936.h"
#include "Unit_DESCrypt.h"

#include <string>

QString ReadableStory(const QString &stored, const QString &key)
{
    const QByteArray hex = CodePage936::encode(stored);
    const QByteArray keyBytes = CodePage936::encode(key);
    std::string result;
    Unit_DESCrypt::DecryptHexString(std::string_view(hex.constData(), static_cast<std::size_t>(hex.size())),
                                    std::string_view(keyBytes.constData(), static_cast<std::size_t>(keyBytes.size())),
                                    result);
    return CodePage936::decode(QByteArrayView(result.data(), static_cast<qsizetype>(result.size())));
}
