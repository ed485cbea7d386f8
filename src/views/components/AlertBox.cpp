#include "views/components/AlertBox.h"

#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace kavoro {

namespace {

void widenInformativeLabel(QMessageBox* box) {
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    if (!label)
        return;
    int width = 0;
    for (const QString& line : box->informativeText().split(QLatin1Char('\n')))
        width = qMax(width, label->fontMetrics().horizontalAdvance(line));
    // A little room for the rounding of the text layout.
    label->setMinimumWidth(qMin(width + 4, AlertBox::widestLine));
}

// Measures before the box sizes itself for showing.
class LineKeeper : public QObject {
public:
    static inline const QString name = QStringLiteral("alertLineKeeper");

    explicit LineKeeper(QMessageBox* box) : QObject(box) {
        setObjectName(name);
        box->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            widenInformativeLabel(static_cast<QMessageBox*>(watched));
        return false;
    }
};

} // namespace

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
    widenInformativeLabel(box);
    if (!box->findChild<QObject*>(LineKeeper::name, Qt::FindDirectChildrenOnly))
        new LineKeeper(box);
}

} // namespace kavoro
