// ReadableStory: turns a stored story (hexadecimal DES ciphertext) back into text.
#pragma once

#include <QString>

// The story's text: the stored value as code page 936 bytes, deciphered under the key, and decoded
// from code page 936 again. A value that cannot be deciphered gives empty text.
QString ReadableStory(const QString &stored, const QString &key);
