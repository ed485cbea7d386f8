/*
 * Frames a list of arguments as lines of text and puts such messages together again from a byte
 * stream that arrives in pieces of any size.
 */
#include "platform/InstanceMessage.h"

namespace kavoro {

namespace {

constexpr char terminator = '\n';

} // namespace

QByteArray InstanceMessage::encode(const QStringList& urls) {
    QByteArray message;
    for (const QString& url : urls) {
        QByteArray line = url.toUtf8();
        line.replace(terminator, QByteArray()); // a line break would split the argument
        // An empty line would end the message early. "a" and "b" become "a\nb\n\n", and an empty
        // list becomes "\n".
        if (line.isEmpty())
            continue;
        message += line + terminator;
    }
    return message + terminator;
}

std::optional<QStringList> InstanceMessage::append(const QByteArray& bytes) {
    m_buffer += bytes;
    // The whole buffer is searched, so an end split between two reads is found. For "a\nb\n\n" it
    // is at index 3 and the body is "a\nb".
    const qsizetype end = m_buffer.indexOf(QByteArray(2, terminator));
    const bool emptyMessage = m_buffer.startsWith(terminator);
    if (end < 0 && !emptyMessage)
        return std::nullopt;
    const QByteArray body = emptyMessage ? QByteArray() : m_buffer.left(end);
    m_buffer.clear();
    QStringList urls;
    for (const QByteArray& line : body.split(terminator))
        if (!line.isEmpty())
            urls.append(QString::fromUtf8(line));
    return urls;
}

} // namespace kavoro
