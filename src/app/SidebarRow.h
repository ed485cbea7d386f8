#pragma once

#include <QAbstractButton>

namespace kavoro {

// One page row of the sidebar: symbol and title, tinted and highlighted while selected, with a
// ring while it has the keyboard focus. The rows are exclusive: checking one by any means (a
// click, the keyboard, an accessibility action) selects it.
class SidebarRow : public QAbstractButton {
    Q_OBJECT

public:
    SidebarRow(const QString& symbolName, const QString& title, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Return and Enter select the row too, as Space does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_symbolName;
};

} // namespace kavoro
