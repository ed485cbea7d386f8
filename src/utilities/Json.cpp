/*
 * Parses bytes with Qt's JSON reader and checks the type of a value before converting it, throwing
 * DecodeError where QJsonValue's own conversions would quietly return a default such as an empty
 * object. parseWithUniqueKeys adds a scan of the raw bytes, since the parsed objects no longer
 * show a repeated key. That scan relies on parse having accepted the bytes first. The codecs and
 * the asObject, asArray and asInteger checks report a wrong type through mismatch.
 */
#include "utilities/Json.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <cmath>
#include <limits>
#include <vector>

namespace kavoro::json {

namespace {

QString typeName(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a Boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

[[noreturn]] void mismatch(const char* expected, const QJsonValue& value) {
    throw DecodeError(
        QStringLiteral("expected %1 but found %2").arg(QLatin1String(expected), typeName(value)));
}

// The text of a string token of valid JSON, `token` with its quotes.
QString stringValue(QByteArrayView token) {
    const QByteArrayView inner = token.sliced(1, token.size() - 2);
    for (const char c : inner)
        if (c == '\\' || (c & 0x80))
            return QJsonDocument::fromJson("[" + token.toByteArray() + "]").array().at(0).toString();
    return QString::fromLatin1(inner);
}

// The first key named twice in one object of `bytes`, which must be valid JSON.
std::optional<QString> duplicateKey(const QByteArray& bytes) {
    // One object or array still open at the scan position; expectsKey tells a key from a string
    // value.
    struct Container {
        bool isObject = false;
        bool expectsKey = false;
        QSet<QString> keys;
    };
    std::vector<Container> open;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        switch (bytes[i]) {
        case '{':
            open.push_back({true, true, {}});
            break;
        case '[':
            open.push_back({false, false, {}});
            break;
        case '}':
        case ']':
            open.pop_back();
            break;
        case ',':
            // A comma in an array is followed by a value, not a key, so only objects start looking
            // for one again.
            if (!open.empty() && open.back().isObject)
                open.back().expectsKey = true;
            break;
        case '"': {
            // Steps over a backslash and the character after it together, so in "a\"b" the inner
            // quote does not end the string.
            qsizetype end = i + 1;
            while (bytes[end] != '"')
                end += bytes[end] == '\\' ? 2 : 1;
            if (!open.empty() && open.back().expectsKey) {
                Container& object = open.back();
                object.expectsKey = false;
                const QString key = stringValue(QByteArrayView(bytes).sliced(i, end - i + 1));
                if (object.keys.contains(key))
                    return key;
                object.keys.insert(key);
            }
            // Resumes behind the closing quote, so braces and commas inside strings are not taken
            // for structure.
            i = end;
            break;
        }
        default:
            break;
        }
    }
    return std::nullopt;
}

} // namespace

QJsonValue parseWithUniqueKeys(const QByteArray& bytes) {
    QJsonValue value = parse(bytes);
    if (const auto key = duplicateKey(bytes))
        throw DecodeError(QStringLiteral("the key \"%1\" appears twice in one object").arg(*key));
    return value;
}

QJsonValue parse(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodeError(QStringLiteral("the data is not valid JSON (%1 at offset %2)")
                              .arg(error.errorString())
                              .arg(error.offset));
    if (document.isArray())
        return document.array();
    if (document.isObject())
        return document.object();
    throw DecodeError(QStringLiteral("the data is not valid JSON"));
}

QJsonObject asObject(const QJsonValue& value) {
    if (!value.isObject())
        mismatch("an object", value);
    return value.toObject();
}

QJsonArray asArray(const QJsonValue& value) {
    if (!value.isArray())
        mismatch("an array", value);
    return value.toArray();
}

qint64 asInteger(const QJsonValue& value) {
    if (!value.isDouble())
        mismatch("an integer", value);
    const double d = value.toDouble();
    // 2^63 itself does not fit a qint64 while -2^63 does, hence the uneven bounds; 3.0 passes and
    // 1.5 fails.
    if (std::trunc(d) != d || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
        throw DecodeError(QStringLiteral("the number %1 is not an integer").arg(d));
    // toInteger keeps integers beyond 2^53 exact where the double is already rounded:
    // 9007199254740993 would come back from d as 9007199254740992.
    return value.toInteger(static_cast<qint64>(d));
}

QString Codec<QString>::decode(const QJsonValue& value) {
    if (!value.isString())
        mismatch("a string", value);
    return value.toString();
}

bool Codec<bool>::decode(const QJsonValue& value) {
    if (!value.isBool())
        mismatch("a Boolean", value);
    return value.toBool();
}

double Codec<double>::decode(const QJsonValue& value) {
    if (!value.isDouble())
        mismatch("a number", value);
    return value.toDouble();
}

int Codec<int>::decode(const QJsonValue& value) {
    const qint64 v = asInteger(value);
    // asInteger has already settled wholeness, so only the range is left: 2147483647 passes,
    // 2147483648 throws.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw DecodeError(QStringLiteral("the number %1 does not fit a 32-bit integer").arg(v));
    return static_cast<int>(v);
}

} // namespace kavoro::json
