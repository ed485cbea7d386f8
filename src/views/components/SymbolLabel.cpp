#include "views/components/SymbolLabel.h"

#include "ui/Symbols.h"
#include "ui/Theme.h"

namespace kavoro {

SymbolLabel::SymbolLabel(const QString& symbolName, qreal points, const QColor& color, QWidget* parent)
    : QLabel(parent) {
    setFont(Symbols::font(points));
    setAlignment(Qt::AlignCenter);
    setColor(color);
    setSymbolName(symbolName);
}

void SymbolLabel::setSymbolName(const QString& symbolName) {
    m_symbolName = symbolName;
    setText(Symbols::glyph(symbolName));
    // Screen readers get the symbol's name instead of a private-use character.
    setAccessibleName(symbolName);
}

void SymbolLabel::setColor(const QColor& color) {
    setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::css(color)));
}

} // namespace kavoro
