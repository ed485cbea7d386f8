/*
 * Draws one glyph of the symbol font, centred in the widget. The symbol is kept by name and turned
 * into its glyph whenever it is measured or painted, and the widget's own font carries the size,
 * so both work from the same values.
 */
#include "views/components/SymbolLabel.h"

#include "ui/Symbols.h"

#include <QPainter>

namespace kavoro {

SymbolLabel::SymbolLabel(const QString& symbolName, qreal points, const QColor& color, QWidget* parent)
    : QWidget(parent), m_symbolName(symbolName), m_color(color) {
    setFont(Symbols::font(points));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void SymbolLabel::setSymbolName(const QString& symbolName) {
    if (m_symbolName == symbolName)
        return;
    m_symbolName = symbolName;
    // Another glyph may have another width, so the layout has to ask again; a new colour needs
    // only the repaint.
    updateGeometry();
    update();
}

void SymbolLabel::setColor(const QColor& color) {
    if (m_color == color)
        return;
    m_color = color;
    update();
}

QString SymbolLabel::text() const {
    return Symbols::glyph(m_symbolName);
}

QSize SymbolLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()), metrics.height()};
}

void SymbolLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(m_color);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace kavoro
