#pragma once

#include <QPushButton>

#include <functional>

namespace kavoro {

// One category filter button of the software list: a capsule, blue while selected.
class CategoryChip : public QPushButton {
    Q_OBJECT

public:
    CategoryChip(const QString& title, bool isSelected, std::function<void()> action,
                 QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

private:
    bool m_selected = false;
};

} // namespace kavoro
