/*
 * Lays out a close button, a title and a hidden twin of the button in one row. The button is not
 * connected to anything here; the owner gets it through closeButton().
 */
#include "views/software/SheetHeader.h"

#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kavoro {

SheetHeader::SheetHeader(const QString& title, QWidget* parent)
    : QWidget(parent), m_close(new QPushButton(this)) {
    const QString label = QStringLiteral("关闭");
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setText(label);
    m_close->setIcon(Symbols::icon(QStringLiteral("chevron.left"), 13, Theme::blue()));
    m_close->setFlat(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setStyleSheet(QStringLiteral("QPushButton { color: %1; padding: 0 2px; border-radius: 4px; }")
                               .arg(Theme::blue().name()) +
                           Theme::focusRingCss(QStringLiteral("QPushButton")));

    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("sheetTitle"));
    titleLabel->setFont(Theme::font(Theme::TextStyle::headline));

    // An invisible copy of the close button keeps the title centred; hidden, it is nothing to
    // the keyboard or a screen reader.
    auto* balance = new QPushButton(label, this);
    // Icon, flatness and style sheet all affect a button's width, so they are copied from m_close.
    // A twin 10 pixels narrower would put the title 5 pixels off centre.
    balance->setIcon(m_close->icon());
    balance->setFlat(true);
    balance->setStyleSheet(m_close->styleSheet());
    QSizePolicy policy = balance->sizePolicy();
    // A layout normally gives a hidden widget no room; this flag keeps its place reserved.
    policy.setRetainSizeWhenHidden(true);
    balance->setSizePolicy(policy);
    balance->hide();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->addWidget(m_close);
    // This stretch and the one after the title share the free width equally.
    row->addStretch();
    row->addWidget(titleLabel);
    row->addStretch();
    row->addWidget(balance);
}

} // namespace kavoro
