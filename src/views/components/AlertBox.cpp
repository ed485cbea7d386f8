#include "views/components/AlertBox.h"

#include <QMessageBox>
#include <QPushButton>

namespace kavoro {

void AlertBox::makeCancelDefault(QMessageBox* box) {
    QPushButton* cancel = nullptr;
    for (QAbstractButton* button : box->buttons()) {
        auto* push = qobject_cast<QPushButton*>(button);
        if (!push)
            continue;
        const QMessageBox::ButtonRole role = box->buttonRole(button);
        // A focused auto-default button takes Return for itself: only the safe one may.
        push->setAutoDefault(role == QMessageBox::RejectRole);
        if (role == QMessageBox::RejectRole && !cancel)
            cancel = push;
    }
    if (!cancel)
        return;
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
}

} // namespace kavoro
