/*
 * Gives dialogs a common frame through static helpers that keep no state. setUp() sets the
 * window's properties, arrange() installs the outer layout, and cornerCloseButton() supplies a
 * button for a header to place. The helpers do not call one another, so a sheet can use just those
 * it needs.
 */
#include "views/components/SheetFrame.h"

#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "views/components/Divider.h"

#include <QDialog>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavoro {

void SheetFrame::setUp(QDialog* sheet, const QString& objectName, const QString& title) {
    sheet->setObjectName(objectName);
    sheet->setWindowTitle(title);
    sheet->setWindowModality(Qt::WindowModal);
}

// Call it once per sheet, since it installs the sheet's layout. The layout makes the sections
// children of the sheet, which then deletes them.
void SheetFrame::arrange(QDialog* sheet, QWidget* header, QWidget* body, QWidget* footer,
                         int dividerClearance) {
    auto* layout = new QVBoxLayout(sheet);
    // Without margins and spacing the dividers reach both edges; each section brings its own
    // padding.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(new Divider(Qt::Horizontal, sheet, dividerClearance));
    // The only stretch factor in the column, so extra height goes to the body.
    layout->addWidget(body, 1);
    if (footer) {
        layout->addWidget(new Divider(Qt::Horizontal, sheet, dividerClearance));
        layout->addWidget(footer);
    }
}

QToolButton* SheetFrame::cornerCloseButton(QDialog* sheet, QWidget* parent) {
    auto* close = new QToolButton(parent);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoRaise(true);
    close->setFont(Symbols::font(Theme::points(Theme::TextStyle::title3) + 3));
    close->setText(Symbols::glyph(QStringLiteral("xmark.circle.fill")));
    // The border is off in the normal state, so the focus rule has to bring one back for keyboard
    // users.
    close->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }"
                                        "QToolButton:focus { border: 1px solid %2; border-radius: 4px; }")
                             .arg(Theme::css(Theme::secondaryLabel()), Theme::css(Theme::accent())));
    close->setAccessibleName(QStringLiteral("关闭"));
    close->setToolTip(QStringLiteral("关闭"));
    // A tool button takes focus by Tab alone by default; this adds the click.
    close->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(close, &QToolButton::clicked, sheet, &QDialog::reject);
    return close;
}

} // namespace kavoro
