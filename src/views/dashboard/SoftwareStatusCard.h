#pragma once

#include "models/AISoftware.h"

#include <QWidget>

namespace kavoro {

// One software tile of the dashboard: the item's symbol, name and status with a dot in the
// status colour. It reads the item when it is drawn and does not follow it by itself: the
// page redraws it when its controller publishes.
class SoftwareStatusCard : public QWidget {
    Q_OBJECT

public:
    explicit SoftwareStatusCard(AISoftwarePtr software, QWidget* parent = nullptr);

    AISoftwarePtr software() const { return m_software; }
    void setSoftware(AISoftwarePtr software);
    // Re-reads the item: accessible text and drawing.
    void refresh();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AISoftwarePtr m_software;
};

} // namespace kavoro
