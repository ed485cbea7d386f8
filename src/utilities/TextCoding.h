#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kavoro {

// The text of UTF-8 bytes, or nothing when the bytes are not valid UTF-8.
std::optional<QString> decodeUtf8Strict(const QByteArray& bytes);

} // namespace kavoro
