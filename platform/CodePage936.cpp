#include "CodePage936.h"

#include <QStringDecoder>
#include <QStringEncoder>

// Qt converts GBK through ICU, which follows Windows' code page 936: 0x80 is the euro sign and
// characters without a GBK form become '?'.

namespace CodePage936 {

QByteArray encode(QStringView text)
{
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

QString decode(QByteArrayView bytes)
{
    // The decoder silently holds back a lead byte that ends the input. A line feed, which is never a
    // trail byte, after the input makes such a byte decode as U+FFFD like any other invalid byte.
    QByteArray terminated;
    terminated.reserve(bytes.size() + 1);
    terminated.append(bytes).append('\n');
    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    QString text = decoder.decode(terminated);
    text.chop(1);
    return text;
}

bool canEncode(QStringView text)
{
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(text); // the conversion runs when the result is taken
    Q_UNUSED(bytes);
    return !encoder.hasError();
}

} // namespace CodePage936
