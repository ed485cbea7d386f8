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
    // Every alert of the app calls it once; it measures again each time the box is shown, so
    // texts set afterwards count too.
    static void keepLinesWhole(QMessageBox* box);
    // Beyond this the text wraps: a wider alert would be harder to read than a wrapped line.
    static constexpr int widestLine = 440;
};

} // namespace kavoro
