#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QStringList>

namespace kavoro {

// The system symbol names the app uses, drawn as glyphs of the Material Icons font. A name
// without a glyph of its own (catalog icons come from the service) gets one fallback glyph.
class Symbols {
public:
    static constexpr char32_t fallbackCodepoint = 0xE5C3; // "apps"

    // The font family, loaded from the bundle's resources or the system on first use; empty
    // when no Material Icons font is available.
    static QString fontFamily();
    static QFont font(qreal points);

    static bool contains(const QString& name);
    static QStringList names();
    static char32_t codepoint(const QString& name);
    // The glyph as text, to be drawn in font().
    static QString glyph(const QString& name);

    // The glyph rendered into an icon (for menus and buttons), `points` high.
    static QIcon icon(const QString& name, qreal points, const QColor& color);
};

} // namespace kavoro
