#pragma once

#include "models/AISoftware.h"

#include <QWidget>

class QLabel;

namespace kavoro {

// One row of the software list: icon, name, status text and a dot in the status colour. It
// follows the item's status as it changes.
class SoftwareRow : public QWidget {
    Q_OBJECT

public:
    explicit SoftwareRow(AISoftwarePtr software, QWidget* parent = nullptr);

    AISoftwarePtr software() const { return m_software; }
    QString statusText() const;
    QColor statusColor() const;

private:
    void refresh();

    AISoftwarePtr m_software;
    QLabel* m_status;
    QWidget* m_dot;
};

} // namespace kavoro
