#pragma once

#include <QList>
#include <QWidget>

namespace kavoro {

class CategoryChip;
class FlowLayout;

// The category chips, in rows that wrap where the column ends, so every chip shows whole at
// any width and a plain click reaches it. The arrow keys move along the chips in their order,
// from one row to the next, and select as they go, like a group of radio buttons.
class CategoryChipStrip : public QWidget {
    Q_OBJECT

public:
    explicit CategoryChipStrip(QWidget* parent = nullptr);

    void addChip(CategoryChip* chip);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FlowLayout* m_chips;
    QList<CategoryChip*> m_order;
};

} // namespace kavoro
