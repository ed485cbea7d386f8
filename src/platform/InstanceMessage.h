#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace kavoro {

// What a second process sends the running instance: one UTF-8 argument per line, an empty
// line ends the message (a message without arguments is that empty line alone).
class InstanceMessage {
public:
    // The message for `urls`; empty arguments are left out and line breaks inside one removed.
    static QByteArray encode(const QStringList& urls);

    // Takes the next bytes read from the socket; the arguments once the message is complete,
    // nothing before. Bytes after the end of a message are dropped with it.
    std::optional<QStringList> append(const QByteArray& bytes);

private:
    QByteArray m_buffer;
};

} // namespace kavoro
