#include "views/software/CategoryChip.h"

#include "ui/Theme.h"

namespace kavoro {

CategoryChip::CategoryChip(const QString& title, bool isSelected, std::function<void()> action,
                           QWidget* parent)
    : QPushButton(title, parent) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::font(Theme::TextStyle::caption));
    connect(this, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    m_selected = !isSelected;
    setSelected(isSelected);
}

void CategoryChip::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    const int radius = (fontMetrics().height() + 12) / 2;
    setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px;"
                                 " padding: 6px 12px; }")
                      .arg(Theme::css(selected ? Theme::blue() : Theme::controlBackground()),
                           Theme::css(selected ? QColor(Qt::white) : Theme::primaryLabel()))
                      .arg(radius));
}

} // namespace kavoro
