#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

namespace kavoro {

// Writes `bytes` to a new temporary file beside `path` that then replaces `path`, so a reader
// sees either the old file or the whole new one. With `permissions` the new file gets them
// before it takes the place of the old one. Throws FileError; the old file is then untouched.
void writeFileAtomically(const QString& path, const QByteArray& bytes,
                         std::optional<QFileDevice::Permissions> permissions = std::nullopt);

} // namespace kavoro
