// The strict JSON helpers: a document, and every key of an object read as each type. A value
// read as an integer is exactly the number the document holds.
#include "FuzzSupport.h"

#include "utilities/Json.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

using namespace kavoro;

namespace {

template <typename T> void readEvery(const QJsonObject& object) {
    for (const QString& key : object.keys()) {
        try {
            (void)json::required<T>(object, key);
        } catch (const json::DecodeError&) {
        }
        try {
            (void)json::optional<T>(object, key);
        } catch (const json::DecodeError&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<QJsonValue> document = fuzz::document(data, size);
    if (!document)
        return 0;
    const QJsonValue& value = *document;
    fuzz::require(value.isObject() || value.isArray(), "a document is an object or an array");
    QList<QJsonValue> values{value};
    if (value.isArray())
        for (const QJsonValue& v : value.toArray())
            values.append(v);
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        readEvery<QString>(object);
        readEvery<bool>(object);
        readEvery<int>(object);
        readEvery<qint64>(object);
        readEvery<double>(object);
        readEvery<QJsonObject>(object);
        readEvery<QJsonArray>(object);
        readEvery<QList<int>>(object);
        for (const QJsonValue& v : object)
            values.append(v);
    }
    for (const QJsonValue& v : values) {
        try {
            const qint64 integer = json::asInteger(v);
            fuzz::require(v.isDouble() && double(integer) == v.toDouble(), "an integer is the number itself");
        } catch (const json::DecodeError&) {
        }
        try {
            const int small = json::decode<int>(v);
            fuzz::require(double(small) == v.toDouble(), "an int is the number itself");
        } catch (const json::DecodeError&) {
        }
    }
    return 0;
}
