#pragma once

#include <QWidget>

class QAbstractButton;
class QDialog;

namespace kavoro {

// A sheet's title row; its close button rejects the sheet. Either the close button "关闭" on the
// left with the title centred, or the title on the left with the round close button in the corner.
class SheetHeader : public QWidget {
    Q_OBJECT

public:
    enum class Close { leading, corner };

    SheetHeader(const QString& title, Close close, QDialog* sheet);

    QAbstractButton* closeButton() const { return m_close; }

private:
    void addLeadingClose(QWidget* title, QDialog* sheet);
    void addCornerClose(QWidget* title, QDialog* sheet);

    QAbstractButton* m_close = nullptr;
};

} // namespace kavoro
