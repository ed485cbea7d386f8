/*
 * Sets up a plain-text label whose colour comes from a style sheet, which setColor() rewrites as a
 * whole each time it is called.
 */
#include "views/components/TextLabel.h"

#include "ui/Theme.h"

namespace kavoro {

TextLabel::TextLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setFont(font);
    setColor(color);
}

void TextLabel::setColor(const QColor& color) {
    setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::css(color)));
}

} // namespace kavoro
