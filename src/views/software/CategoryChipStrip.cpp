#include "views/software/CategoryChipStrip.h"

#include "views/software/CategoryChip.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QWheelEvent>

namespace kavoro {

namespace {
constexpr int pixelsPerWheelStep = 40;
}

CategoryChipStrip::CategoryChipStrip(QWidget* parent)
    : QScrollArea(parent), m_strip(new QWidget), m_chips(new QHBoxLayout(m_strip)) {
    setObjectName(QStringLiteral("categoryChips"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    // The chips take the focus, not the strip.
    setFocusPolicy(Qt::NoFocus);
    m_strip->setObjectName(QStringLiteral("categoryChipRow"));
    m_chips->setContentsMargins(12, 8, 12, 8);
    m_chips->setSpacing(8);
    setWidget(m_strip);
}

void CategoryChipStrip::addChip(CategoryChip* chip) {
    chip->setParent(m_strip);
    chip->installEventFilter(this);
    m_chips->addWidget(chip);
}

void CategoryChipStrip::finish() {
    m_chips->addStretch();
    setFixedHeight(m_strip->sizeHint().height());
}

void CategoryChipStrip::wheelEvent(QWheelEvent* event) {
    // Sideways: a plain wheel gives only a vertical delta.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    int delta = 0;
    if (!pixels.isNull())
        delta = pixels.x() != 0 ? pixels.x() : pixels.y();
    else
        delta = (angle.x() != 0 ? angle.x() : angle.y()) * pixelsPerWheelStep / 120;
    QScrollBar* bar = horizontalScrollBar();
    const int before = bar->value();
    bar->setValue(before - delta);
    event->setAccepted(bar->value() != before);
}

bool CategoryChipStrip::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn)
        if (auto* chip = qobject_cast<QWidget*>(watched))
            ensureWidgetVisible(chip, 12, 0);
    return QScrollArea::eventFilter(watched, event);
}

} // namespace kavoro
