#include "views/software/CategoryChip.h"

#include "ui/Theme.h"

namespace kavoro {

CategoryChip::CategoryChip(const QString& title, bool isSelected, std::function<void()> action,
                           QWidget* parent)
    : QPushButton(title, parent) {
    setFlat(true);
    setCheckable(true);
    // Pressing the selected chip leaves it selected: only "全部" clears the filter.
    setAutoExclusive(true);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::font(Theme::TextStyle::caption));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    connect(this, &QPushButton::toggled, this, &CategoryChip::updateLook);
    setChecked(isSelected);
    updateLook();
}

void CategoryChip::setSelected(bool selected) {
    if (selected) {
        setChecked(true);
        return;
    }
    // An exclusive button cannot be unchecked while it is the checked one of its group.
    setAutoExclusive(false);
    setChecked(false);
    setAutoExclusive(true);
}

void CategoryChip::updateLook() {
    const bool selected = isChecked();
    const int radius = (fontMetrics().height() + 12) / 2;
    setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border-radius: %3px; padding: 4px 10px; }")
            .arg(Theme::css(selected ? Theme::blue() : Theme::controlBackground()),
                 Theme::css(selected ? QColor(Qt::white) : Theme::primaryLabel()))
            .arg(radius) +
        Theme::focusRingCss(QStringLiteral("QPushButton"), selected));
}

} // namespace kavoro
