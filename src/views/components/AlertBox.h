#pragma once

class QMessageBox;

namespace kavoro {

// Alerts that cannot run their destructive action by accident: where an alert has a cancel
// button, that button is its default (Return) and its escape button; a destructive button
// runs only when the user presses it or moves the focus to it first.
class AlertBox {
public:
    // Applies the rule to the buttons `box` holds now; call it after adding them.
    static void makeCancelDefault(QMessageBox* box);
    // Widens `box` so each line of its informative text stays on one line where it fits: Qt
    // sizes the box by its title and wraps Chinese text, which has no spaces, almost anywhere.
    // Call it after setting the texts.
    static void keepLinesWhole(QMessageBox* box);
};

} // namespace kavoro
