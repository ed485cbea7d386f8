#include "views/components/Divider.h"

#include "ui/Theme.h"

#include <QPainter>

namespace kavoro {

Divider::Divider(Qt::Orientation orientation, QWidget* parent, int clearance)
    : QWidget(parent), m_orientation(orientation), m_clearance(qMax(0, clearance)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const int thickness = 1 + 2 * m_clearance;
    if (orientation == Qt::Horizontal) {
        setFixedHeight(thickness);
        setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    } else {
        setFixedWidth(thickness);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    }
}

void Divider::paintEvent(QPaintEvent*) {
    // The colour as a style sheet gives it (its alpha cut to 8 bits, not rounded), so a divider
    // matches the separator-coloured borders and splitter handles beside it.
    QColor color = Theme::separator();
    color.setAlpha(int(color.alphaF() * 255));
    QPainter painter(this);
    const QRect line = m_orientation == Qt::Horizontal ? QRect(0, m_clearance, width(), 1)
                                                       : QRect(m_clearance, 0, 1, height());
    painter.fillRect(line, color);
}

} // namespace kavoro
