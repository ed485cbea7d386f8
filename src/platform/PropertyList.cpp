/*
 * Turns the text of an XML property list into nested QVariants by recursive descent over a stream
 * reader. Each call of readValue takes exactly one element and stops on its end tag, which lets
 * the loops for dictionaries and arrays go on to the next sibling. A value that does not fit
 * throws a local ParseError through the recursion, and parse turns it into an empty result.
 * Malformed XML may only end a loop early, so parse also checks the reader's own error state at
 * the end.
 */
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QXmlStreamReader>

namespace kavoro {

namespace {

struct ParseError {};

// Reads the element the reader stands on (a start element) and leaves it on its end element.
// `depth` counts the containers around it: a hostile file nests them until the stack ends.
QVariant readValue(QXmlStreamReader& xml, int depth = 0) {
    // The top-level value has depth 0, so a value inside 256 containers still passes and one
    // inside 257 is refused.
    if (depth > PropertyList::maxDepth)
        throw ParseError{};
    const QStringView name = xml.name();
    if (name == u"dict") {
        QVariantMap map;
        while (xml.readNextStartElement()) {
            if (xml.name() != u"key")
                throw ParseError{};
            const QString key = xml.readElementText();
            // A key must be followed by a value before the dictionary ends. When a key occurs
            // twice, the later value replaces the earlier one.
            if (!xml.readNextStartElement())
                throw ParseError{};
            map.insert(key, readValue(xml, depth + 1));
        }
        return map;
    }
    if (name == u"array") {
        QVariantList list;
        while (xml.readNextStartElement())
            list.append(readValue(xml, depth + 1));
        return list;
    }
    if (name == u"true" || name == u"false") {
        const bool value = name == u"true";
        xml.skipCurrentElement();
        return value;
    }
    // The name is a view into the reader's own data, which reading on invalidates, so it is copied
    // before the text is read.
    const QString tag = name.toString();
    // A child element inside a scalar makes readElementText raise an error, so mixed content is
    // refused.
    const QString text = xml.readElementText();
    if (xml.hasError())
        throw ParseError{};
    if (tag == u"string")
        return text;
    if (tag == u"integer") {
        bool ok = false;
        // Space around the number is allowed; empty text and values beyond 64 bits fail the
        // conversion.
        const qint64 value = text.trimmed().toLongLong(&ok);
        if (!ok)
            throw ParseError{};
        return value;
    }
    if (tag == u"real") {
        bool ok = false;
        const double value = text.trimmed().toDouble(&ok);
        if (!ok)
            throw ParseError{};
        return value;
    }
    if (tag == u"date") {
        QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODate);
        if (!date.isValid())
            throw ParseError{};
        return date.toUTC();
    }
    // The default decoding skips characters outside the base64 alphabet, so line breaks and
    // indentation in the data do no harm.
    if (tag == u"data")
        return QByteArray::fromBase64(text.toLatin1());
    throw ParseError{};
}

} // namespace

std::optional<QVariant> PropertyList::parse(const QByteArray& data) {
    QXmlStreamReader xml(data);
    try {
        if (!xml.readNextStartElement() || xml.name() != u"plist")
            return std::nullopt;
        if (!xml.readNextStartElement())
            return std::nullopt;
        QVariant value = readValue(xml);
        if (xml.readNextStartElement()) // a second top-level object
            return std::nullopt;
        // The reader notices an error only when it gets there, so the rest is read through to
        // catch a missing end tag or stray text after the value.
        while (!xml.atEnd())
            xml.readNext();
        if (xml.hasError())
            return std::nullopt;
        return value;
    } catch (const ParseError&) {
        return std::nullopt;
    }
}

} // namespace kavoro
