#pragma once

#include <QAbstractButton>

namespace kavoro {

// One page row of the sidebar: symbol and title, tinted and highlighted while selected.
class SidebarRow : public QAbstractButton {
    Q_OBJECT

public:
    SidebarRow(const QString& symbolName, const QString& title, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbolName;
};

} // namespace kavoro
