/*
 * Breaks a label's text into at most m_maxLines lines and paints them itself instead of leaving
 * that to QLabel. layoutLines() does the breaking for a given width, and the height calculation,
 * the painting and shownLines() go through it, so the height asked for matches the lines drawn.
 * Nothing is cached: each call lays out the current text in the current font again.
 */
#include "views/components/ElidingLabel.h"

#include <QPainter>
#include <QTextLayout>

namespace kavoro {

// At least one line: layoutLines() cuts when it holds m_maxLines - 1 lines, a count that a limit
// of 0 would turn into -1 and never reach.
ElidingLabel::ElidingLabel(int maxLines, QWidget* parent) : QLabel(parent), m_maxLines(qMax(1, maxLines)) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidingLabel::setFullText(const QString& text) {
    setText(text);
    setToolTip(text);
    updateGeometry();
}

QStringList ElidingLabel::layoutLines(int width) const {
    QStringList lines;
    QString text = this->text();
    if (text.isEmpty() || width <= 0)
        return lines;
    // One character replaces one character, so the text flows on as a single paragraph and only
    // the width breaks it.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With a limit of 2, the second line arrives while one is stored, so it takes everything
        // from its own start.
        if (lines.size() == m_maxLines - 1) {
            // The last line allowed takes the rest of the text, elided when it does not fit.
            lines.append(fontMetrics().elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

int ElidingLabel::heightForWidth(int width) const {
    // Empty text or a width of 0 gives no lines, yet the label keeps the height of one.
    return fontMetrics().lineSpacing() * int(qMax<qsizetype>(1, layoutLines(width).size()));
}

QSize ElidingLabel::sizeHint() const {
    const int width = qMin(fontMetrics().horizontalAdvance(text()), 480);
    return {width, heightForWidth(qMax(1, width))};
}

QSize ElidingLabel::minimumSizeHint() const {
    return {0, fontMetrics().lineSpacing()};
}

void ElidingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QFontMetrics metrics(font());
    const QStringList lines = layoutLines(width());
    int y = 0;
    if (!lines.isEmpty() && (alignment() & (Qt::AlignVCenter | Qt::AlignBottom))) {
        // The last line counts with its height, not its spacing: three lines make two spacings
        // plus one height.
        const int block = metrics.lineSpacing() * int(lines.size() - 1) + metrics.height();
        y = (alignment() & Qt::AlignBottom) ? height() - block : (height() - block) / 2;
    }
    // drawText() at a point takes the baseline, which lies one ascent below the line's top.
    y += metrics.ascent();
    for (const QString& line : lines) {
        painter.drawText(0, y, line);
        y += metrics.lineSpacing();
    }
}

} // namespace kavoro
