#pragma once

#include "models/NamedColor.h"

#include <QColor>
#include <QFont>
#include <QString>

class QPainter;
class QRectF;

namespace kavoro {

// The app's named colours and text styles. Sizes are in points of the layout, which Qt draws
// as device-independent pixels, so text keeps its proportions to the layout on every screen.
class Theme {
public:
    enum class TextStyle { title, title2, title3, headline, body, callout, caption, caption2 };

    static QColor blue() { return QColor(0x00, 0x7A, 0xFF); }
    static QColor green() { return QColor(0x34, 0xC7, 0x59); }
    static QColor orange() { return QColor(0xFF, 0x95, 0x00); }
    static QColor red() { return QColor(0xFF, 0x3B, 0x30); }
    static QColor yellow() { return QColor(0xFF, 0xCC, 0x00); }
    static QColor purple() { return QColor(0xAF, 0x52, 0xDE); }
    static QColor gray() { return QColor(0x8E, 0x8E, 0x93); }
    static QColor cyan() { return QColor(0x32, 0xAD, 0xE6); }
    static QColor accent() { return blue(); }
    static QColor color(NamedColor color);

    // Hierarchical foreground colours, derived from the palette's text colour.
    static QColor primaryLabel();
    static QColor secondaryLabel();
    static QColor tertiaryLabel();
    static QColor separator();
    static QColor windowBackground();
    static QColor controlBackground();

    // The family list for Chinese text: the Simplified Chinese forms of Noto Sans CJK first.
    static QStringList fontFamilies();
    static QFont font(TextStyle style);
    static QFont systemFont(qreal points, QFont::Weight weight = QFont::Normal);
    // The terminal's monospaced face, for every pane of command output: progress meters and
    // tables keep their columns. Chinese text takes the Simplified Chinese monospaced forms.
    static QFont monospaceFont(qreal points);
    static qreal points(TextStyle style);

    // "rgba(r,g,b,a)" for style sheets.
    static QString css(const QColor& color);

    // The keyboard focus ring: the accent colour around a light control, a dark ring around a
    // control filled with a colour (where an accent ring would not show).
    static QColor focusRing(bool onFilledControl = false);
    static constexpr int focusRingWidth = 2;
    // Style sheet rules for `selector` (a "QPushButton" or "#name") that keep room for the ring
    // in every state and draw it while the control has keyboard focus.
    static QString focusRingCss(const QString& selector, bool onFilledControl = false);
    // The brand's blue-to-purple diagonal gradient filling a rounded rectangle.
    static void paintBrandTile(QPainter& painter, const QRectF& rect, qreal radius);

    // The application-wide font and palette; call once after the application object exists.
    static void apply();
};

} // namespace kavoro
