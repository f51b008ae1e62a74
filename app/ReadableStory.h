// ReadableStory: turns a stored story (hexadecimal DES ciphertext) back into text.
#pragma once

#include <QByteArrayView>
#include <QString>

// The story's text: the stored value as code page 936 bytes, deciphered under the key, and decoded
// from code page 936 again. A value that cannot be deciphered gives empty text.
QString readableStory(const QString &stored, const QString &key);

// The same for the stored value as the database holds it (UTF-8) and the key as code page 936 bytes.
QString readableStory(QByteArrayView storedUtf8, QByteArrayView keyBytes);
