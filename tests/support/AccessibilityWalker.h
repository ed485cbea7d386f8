#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kavoro::test {

// Walks what a screen reader gets of a window through Qt's accessibility interfaces (the
// same tree AT-SPI exposes) and lists what a keyboard or screen-reader user would stumble on:
// - a control (button, field, list and its rows, tab, progress bar...) without a name;
// - a name, description or value that reads a symbol: a glyph of the private use area or a
//   symbol's internal name ("magnifyingglass");
// - a focusable control whose focus does not show (it looks the same with and without it);
// - a confirmation alert whose default or escape button is not its cancel button (Return and
//   Escape cancel; another button takes Return only once the user has moved the focus to it);
// - an alert whose informative text breaks a line that fits the alert (Chinese text wrapped a
//   few characters in).
// Each problem reads "<path>: <what>". Web contents are the vendor's: the walk stops there.
class AccessibilityWalker {
public:
    static QStringList problems(QWidget* window);
    // The same for every visible top-level window (a page with its open alerts and sheets).
    static QStringList problemsOfVisibleWindows();
};

} // namespace kavoro::test
