#pragma once

class QDialog;
class QString;
class QToolButton;
class QWidget;

namespace kavoro {

// What every sheet has around its own content: the window set-up, the column of header, divider,
// content and footer edge to edge, and the round close button of a sheet's corner.
class SheetFrame {
public:
    // Names `sheet`, titles its window and makes it modal to the window it covers.
    static void setUp(QDialog* sheet, const QString& objectName, const QString& title);

    // Lays `sheet` out from its sections: `header`, a divider, `body` with the height that is
    // left and, where there is a `footer`, a second divider above it. `dividerClearance` is the
    // empty space on each side of a divider's line.
    static void arrange(QDialog* sheet, QWidget* header, QWidget* body, QWidget* footer = nullptr,
                        int dividerClearance = 1);

    // The round "关闭" button in a sheet's corner, in `parent`; it rejects the sheet.
    static QToolButton* cornerCloseButton(QDialog* sheet, QWidget* parent);
};

} // namespace kavoro
