#include "views/software/CategoryChipStrip.h"

#include "views/components/FlowLayout.h"
#include "views/software/CategoryChip.h"

#include <QKeyEvent>

namespace kavoro {

CategoryChipStrip::CategoryChipStrip(QWidget* parent) : QWidget(parent), m_chips(new FlowLayout(8, 6, this)) {
    setObjectName(QStringLiteral("categoryChips"));
    m_chips->setContentsMargins(12, 8, 12, 8);
    // As tall as its rows at the width it gets (a fixed policy would cap it at one row).
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CategoryChipStrip::addChip(CategoryChip* chip) {
    chip->setParent(this);
    chip->installEventFilter(this);
    m_chips->addWidget(chip);
    m_order.append(chip);
}

bool CategoryChipStrip::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const qsizetype at = m_order.indexOf(static_cast<CategoryChip*>(watched));
    if (at < 0 || key->modifiers() & ~Qt::KeypadModifier)
        return false;
    qsizetype next = at;
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        next = at - 1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        next = at + 1;
        break;
    default:
        return false;
    }
    // Past either end the key does nothing, as in a row of radio buttons.
    if (next >= 0 && next < m_order.size()) {
        CategoryChip* chip = m_order[next];
        const bool selecting = m_order[at]->isChecked();
        chip->setFocus(next < at ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        if (selecting)
            chip->click();
    }
    return true;
}

} // namespace kavoro
