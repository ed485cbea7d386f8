/*
 * Maps each named colour to the text key used to look it up.
 */
#include "models/NamedColor.h"

namespace kavoro {

QString colorName(NamedColor color) {
    switch (color) {
    case NamedColor::blue:
        return QStringLiteral("blue");
    case NamedColor::green:
        return QStringLiteral("green");
    case NamedColor::orange:
        return QStringLiteral("orange");
    case NamedColor::red:
        return QStringLiteral("red");
    case NamedColor::yellow:
        return QStringLiteral("yellow");
    case NamedColor::purple:
        return QStringLiteral("purple");
    case NamedColor::gray:
        return QStringLiteral("gray");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; the
    // switch has no default, so compilers can warn about an unhandled colour.
    return QStringLiteral("gray");
}

} // namespace kavoro
