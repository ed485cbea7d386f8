#pragma once

#include <QScrollArea>

class QHBoxLayout;

namespace kavoro {

class CategoryChip;

// The horizontally scrolling row of category chips, without scroll bars: a plain mouse wheel
// scrolls it sideways and a chip that takes the keyboard focus is scrolled into view, so every
// chip can be reached however narrow the column.
class CategoryChipStrip : public QScrollArea {
    Q_OBJECT

public:
    explicit CategoryChipStrip(QWidget* parent = nullptr);

    void addChip(CategoryChip* chip);
    // Call once every chip is in.
    void finish();

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_strip;
    QHBoxLayout* m_chips;
};

} // namespace kavoro
