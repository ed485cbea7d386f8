#pragma once

#include <QWidget>

namespace kavoro {

// A one-pixel line in the separator colour between two parts of a page or a sheet, horizontal or
// vertical. `clearance` keeps that many empty pixels on each side of the line. Clicks on it go
// to what lies beneath.
class Divider : public QWidget {
    Q_OBJECT

public:
    explicit Divider(Qt::Orientation orientation, QWidget* parent = nullptr, int clearance = 0);

    Qt::Orientation orientation() const { return m_orientation; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation m_orientation;
    int m_clearance;
};

} // namespace kavoro
