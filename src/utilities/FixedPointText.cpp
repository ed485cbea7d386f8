/*
 * Formats a double in a stack buffer with the locale-independent std::to_chars, after handling NaN
 * and infinities separately.
 */
#include "utilities/FixedPointText.h"

#include <array>
#include <charconv>
#include <cmath>

namespace kavoro {

QString fixedPointText(double value, int decimals) {
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // The largest double has 309 integer digits.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    // Fails when the text outgrows the buffer: the largest double with 100 decimals needs 309 + 1
    // + 100 = 410 characters.
    if (result.ec != std::errc())
        return QString::number(value, 'f', decimals);
    // to_chars writes no terminating null, so result.ptr gives the length.
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

} // namespace kavoro
