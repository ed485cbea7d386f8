#pragma once

// What the fuzz targets share: the input as Qt types, a Qt application object for the code that
// wants one, and a stop that reports a broken invariant as a crash libFuzzer keeps.
#include "utilities/Json.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace kavoro::fuzz {

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The input read as UTF-8 (invalid sequences become U+FFFD, as any decoder of outside text does).
inline QString text(const uint8_t* data, size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The input parsed as a JSON document, or nothing when it is not one.
inline std::optional<QJsonValue> document(const uint8_t* data, size_t size) {
    try {
        return json::parse(bytes(data, size));
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

// `value` decoded as T, or nothing when it does not decode.
template <typename T> std::optional<T> decoded(const QJsonValue& value) {
    try {
        return json::decode<T>(value);
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

// Writes `content` to `path`, making its directory; a failure leaves the file missing.
inline void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

inline void application() {
    static int argc = 1;
    static char name[] = "kavoro-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

// An invariant that must hold for every input; a failure aborts, so libFuzzer saves the input.
inline void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace kavoro::fuzz
