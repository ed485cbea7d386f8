#include "views/components/AlertBox.h"

#include <QMessageBox>
#include <QPushButton>

namespace kavoro {

void AlertBox::makeCancelDefault(QMessageBox* box) {
    // The default button has the focus when the alert opens. Another button takes Return only
    // once the user has moved the focus to it (and is then drawn as the default one), so the
    // highlight always shows where the keyboard is.
    QPushButton* cancel = nullptr;
    for (QAbstractButton* button : box->buttons()) {
        auto* push = qobject_cast<QPushButton*>(button);
        if (push && box->buttonRole(button) == QMessageBox::RejectRole) {
            cancel = push;
            break;
        }
    }
    if (!cancel)
        return;
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
}

} // namespace kavoro
