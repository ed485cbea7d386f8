#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

// Strict JSON decoding: required keys must be present, optional keys may be absent or null,
// and a value of the wrong type fails the whole decode with a DecodeError.
namespace kavoro::json {

class DecodeError : public std::runtime_error {
public:
    explicit DecodeError(const QString& description) : std::runtime_error(description.toStdString()) {}
    QString description() const { return QString::fromStdString(what()); }
};

// Parses a complete JSON document (object or array at the top).
QJsonValue parse(const QByteArray& bytes);
// The same, but an object that names a key twice fails: the reader keeps only the last of
// them, so signed text could otherwise be read as something its signer did not list.
QJsonValue parseWithUniqueKeys(const QByteArray& bytes);

QJsonObject asObject(const QJsonValue& value);
QJsonArray asArray(const QJsonValue& value);
qint64 asInteger(const QJsonValue& value);

// Decodes one value as T. Records provide `static T fromJson(const QJsonValue&)`.
template <typename T> struct Codec {
    static T decode(const QJsonValue& value) { return T::fromJson(value); }
};

template <> struct Codec<QJsonValue> {
    static QJsonValue decode(const QJsonValue& value) { return value; }
};
template <> struct Codec<QJsonObject> {
    static QJsonObject decode(const QJsonValue& value) { return asObject(value); }
};
template <> struct Codec<QJsonArray> {
    static QJsonArray decode(const QJsonValue& value) { return asArray(value); }
};
template <> struct Codec<QString> { static QString decode(const QJsonValue& value); };
template <> struct Codec<bool> { static bool decode(const QJsonValue& value); };
template <> struct Codec<double> { static double decode(const QJsonValue& value); };
template <> struct Codec<qint64> {
    static qint64 decode(const QJsonValue& value) { return asInteger(value); }
};
template <> struct Codec<int> { static int decode(const QJsonValue& value); };

template <typename T> struct Codec<QList<T>> {
    static QList<T> decode(const QJsonValue& value) {
        const QJsonArray array = asArray(value);
        QList<T> result;
        result.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            try {
                result.append(Codec<T>::decode(array.at(i)));
            } catch (const DecodeError& e) {
                throw DecodeError(QStringLiteral("[%1]: %2").arg(i).arg(e.description()));
            }
        }
        return result;
    }
};

template <typename T> T decode(const QJsonValue& value) {
    return Codec<T>::decode(value);
}

// A key that must be present (null counts as present and then fails for non-JSON types).
template <typename T> T required(const QJsonObject& object, const QString& key) {
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        throw DecodeError(QStringLiteral("missing key \"%1\"").arg(key));
    try {
        return Codec<T>::decode(*it);
    } catch (const DecodeError& e) {
        throw DecodeError(QStringLiteral("\"%1\": %2").arg(key, e.description()));
    }
}

// A key that may be absent or null; any other value must decode as T.
template <typename T> std::optional<T> optional(const QJsonObject& object, const QString& key) {
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it->isNull() || it->isUndefined())
        return std::nullopt;
    try {
        return Codec<T>::decode(*it);
    } catch (const DecodeError& e) {
        throw DecodeError(QStringLiteral("\"%1\": %2").arg(key, e.description()));
    }
}

} // namespace kavoro::json
