#pragma once

// What the fuzz targets share: the input as Qt types, a Qt application object for the code that
// wants one, and a stop that reports a broken invariant as a crash libFuzzer keeps.
#include "utilities/Json.h"

#include <QByteArray>
#include <QCoreApplication>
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
