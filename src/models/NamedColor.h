#pragma once

#include <QString>

namespace kavoro {

// The standard named colours of the UI. Core code names a colour; the theme of the views turns
// the name into an actual colour.
enum class NamedColor { blue, green, orange, red, yellow, purple, gray };

// "blue", "green", ...: the name the theme looks up.
QString colorName(NamedColor color);

} // namespace kavoro
