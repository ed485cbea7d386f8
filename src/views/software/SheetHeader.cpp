#include "views/software/SheetHeader.h"

#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QGraphicsOpacityEffect>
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
    m_close->setStyleSheet(
        QStringLiteral("QPushButton { border: none; color: %1; padding: 0; }").arg(Theme::blue().name()));

    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("sheetTitle"));
    titleLabel->setFont(Theme::font(Theme::TextStyle::headline));

    // An invisible copy of the close button keeps the title centred.
    auto* balance = new QPushButton(label, this);
    balance->setIcon(m_close->icon());
    balance->setFlat(true);
    balance->setStyleSheet(m_close->styleSheet());
    balance->setEnabled(false);
    auto* transparent = new QGraphicsOpacityEffect(balance);
    transparent->setOpacity(0);
    balance->setGraphicsEffect(transparent);
    balance->setAccessibleName(QString());

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->addWidget(m_close);
    row->addStretch();
    row->addWidget(titleLabel);
    row->addStretch();
    row->addWidget(balance);
}

} // namespace kavoro
