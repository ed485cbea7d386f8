#include "views/components/AlertBox.h"

#include <QLabel>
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

void AlertBox::keepLinesWhole(QMessageBox* box) {
    // Beyond this the text wraps: a wider alert would be harder to read than a wrapped line.
    constexpr int widest = 440;
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    if (!label)
        return;
    int width = 0;
    for (const QString& line : box->informativeText().split(QLatin1Char('\n')))
        width = qMax(width, label->fontMetrics().horizontalAdvance(line));
    // A little room for the rounding of the text layout.
    label->setMinimumWidth(qMin(width + 4, widest));
}

} // namespace kavoro
