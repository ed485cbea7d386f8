/*
 * Builds a list row as real widgets and keeps its status text and colours in step with the item it
 * shares. The constructor lays out the fixed parts once, then connects the item's status signal to
 * refresh(), which reads the status anew and restyles the label and the dot.
 */
#include "views/software/SoftwareRow.h"

#include "ui/Theme.h"
#include "utilities/DisplayText.h"
#include "views/software/SoftwareIconView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kavoro {

SoftwareRow::SoftwareRow(AISoftwarePtr software, QWidget* parent)
    : QWidget(parent), m_software(std::move(software)) {
    setObjectName(QStringLiteral("softwareRow_") + m_software->id());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(10);
    auto* icon = new SoftwareIconView(m_software->iconURL(), m_software->iconName(), 28, this);
    icon->setFixedSize(28, 28);
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(DisplayText::line(m_software->name()), this);
    name->setObjectName(QStringLiteral("rowName"));
    name->setTextFormat(Qt::PlainText);
    QFont bold = Theme::font(Theme::TextStyle::body);
    bold.setBold(true);
    name->setFont(bold);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("rowStatus"));
    m_status->setFont(Theme::font(Theme::TextStyle::caption));
    texts->addWidget(name);
    texts->addWidget(m_status);
    layout->addLayout(texts, 1);
    m_dot = new QWidget(this);
    m_dot->setObjectName(QStringLiteral("rowDot"));
    m_dot->setFixedSize(8, 8);
    m_dot->setAttribute(Qt::WA_StyledBackground);
    layout->addWidget(m_dot);
    // findChildren() also finds nested children, but just those that exist now, so this has to
    // follow the creation of the last one. Clicks on the icon or the labels then reach the row
    // itself.
    for (QWidget* w : findChildren<QWidget*>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_software.get(), &AISoftware::statusChanged, this, &SoftwareRow::refresh);
    refresh();
}

QString SoftwareRow::statusText() const {
    return m_status->text();
}

QColor SoftwareRow::statusColor() const {
    return Theme::color(color(m_software->status()));
}

void SoftwareRow::refresh() {
    const QColor c = statusColor();
    m_status->setText(displayName(m_software->status()));
    m_status->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(c)));
    // The selector has to match the dot's object name, and a radius of 4 on an 8 by 8 widget gives
    // a circle.
    m_dot->setStyleSheet(
        QStringLiteral("#rowDot { background: %1; border-radius: 4px; }").arg(Theme::css(c)));
}

} // namespace kavoro
