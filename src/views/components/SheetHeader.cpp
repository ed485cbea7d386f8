/*
 * Builds a sheet's title row in one of two arrangements, chosen once in the constructor. It
 * creates the title label, then hands it to the helper for that arrangement, which makes the close
 * button, stores it in m_close and installs the row layout. Either button ends the dialog through
 * QDialog::reject().
 */
#include "views/components/SheetHeader.h"

#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "views/components/SheetFrame.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace kavoro {

// The sheet is both the parent of the header and the dialog that gets closed, so it must be a real
// dialog: the helpers connect to it.
SheetHeader::SheetHeader(const QString& title, Close close, QDialog* sheet) : QWidget(sheet) {
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("sheetTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(Theme::font(Theme::TextStyle::headline));
    if (close == Close::leading)
        addLeadingClose(titleLabel, sheet);
    else
        addCornerClose(titleLabel, sheet);
}

void SheetHeader::addLeadingClose(QWidget* title, QDialog* sheet) {
    const QString label = QStringLiteral("关闭");
    auto* close = new QPushButton(label, this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(Symbols::icon(QStringLiteral("chevron.left"), 13, Theme::blue()));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton { color: %1; padding: 0 2px; border-radius: 4px; }")
                             .arg(Theme::blue().name()) +
                         Theme::focusRingCss(QStringLiteral("QPushButton")));
    connect(close, &QPushButton::clicked, sheet, &QDialog::reject);
    m_close = close;

    // An invisible copy of the close button keeps the title centred; hidden, it is nothing to
    // the keyboard or a screen reader.
    auto* balance = new QPushButton(label, this);
    balance->setIcon(close->icon());
    balance->setFlat(true);
    // The padding in the style sheet and the icon are part of the button's width, so both are
    // copied to make the two equally wide.
    balance->setStyleSheet(close->styleSheet());
    QSizePolicy policy = balance->sizePolicy();
    // A hidden widget normally gives up its place in a layout; this makes it keep it.
    policy.setRetainSizeWhenHidden(true);
    balance->setSizePolicy(policy);
    // Hidden explicitly, it stays hidden when the header is shown.
    balance->hide();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->addWidget(close);
    // Equal stretches on both sides of the title centre it only because the row's ends are equally
    // wide. With both buttons 60 wide, the title's middle is the row's middle.
    row->addStretch();
    row->addWidget(title);
    row->addStretch();
    row->addWidget(balance);
}

void SheetHeader::addCornerClose(QWidget* title, QDialog* sheet) {
    m_close = SheetFrame::cornerCloseButton(sheet, this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 20);
    row->addWidget(title);
    // A single stretch pushes the title to the left edge and the button to the right one.
    row->addStretch();
    row->addWidget(m_close);
}

} // namespace kavoro
