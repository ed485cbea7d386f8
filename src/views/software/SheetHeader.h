#pragma once

#include <QWidget>

class QPushButton;

namespace kavoro {

// A sheet's header row: the close button "关闭" on the left, the title centred.
class SheetHeader : public QWidget {
    Q_OBJECT

public:
    explicit SheetHeader(const QString& title, QWidget* parent = nullptr);

    QPushButton* closeButton() const { return m_close; }

private:
    QPushButton* m_close;
};

} // namespace kavoro
