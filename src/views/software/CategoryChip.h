#pragma once

#include <QPushButton>

#include <functional>

namespace kavoro {

// One category filter button of the software list: a capsule, blue while selected. The chips
// of a strip are exclusive radio buttons to assistive technology, the selected one checked.
class CategoryChip : public QPushButton {
    Q_OBJECT

public:
    CategoryChip(const QString& title, bool isSelected, std::function<void()> action,
                 QWidget* parent = nullptr);

    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected);

private:
    void updateLook();
};

} // namespace kavoro
