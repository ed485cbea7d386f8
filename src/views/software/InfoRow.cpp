/*
 * Shows a caption above a value, either as plain wrapped text or as a button that opens the value
 * through the desktop. Both value widgets are built once and stay in the layout; filling the row
 * decides which one is visible, so a row can be refilled with another item. The value becomes a
 * link only if the caller asks for it and it parses as a URL with a scheme.
 */
#include "views/software/InfoRow.h"

#include "ui/Theme.h"
#include "views/components/LinkButton.h"

#include <QDesktopServices>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace kavoro {

bool InfoRow::isOpenableURL(const QString& value) {
    // Strict mode rejects malformed input instead of repairing it. A text such as
    // "docs/index.html" is a valid relative URL, so the scheme is tested as well.
    const QUrl url(value, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty();
}

InfoRow::InfoRow(const QString& label, const QString& value, bool isLink, QWidget* parent)
    : QWidget(parent), m_caption(new QLabel(this)), m_valueLabel(new QLabel(this)),
      m_link(new LinkButton(this)) {
    setObjectName(QStringLiteral("infoRow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setFont(Theme::font(Theme::TextStyle::caption));
    m_caption->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(Theme::secondaryLabel())));
    layout->addWidget(m_caption);
    m_valueLabel->setObjectName(QStringLiteral("infoValue"));
    m_valueLabel->setFont(Theme::font(Theme::TextStyle::body));
    // Markup in a value is shown as typed.
    m_valueLabel->setTextFormat(Qt::PlainText);
    m_valueLabel->setWordWrap(true);
    layout->addWidget(m_valueLabel);
    m_link->setObjectName(QStringLiteral("infoLink"));
    m_link->setFont(Theme::font(Theme::TextStyle::body));
    // A URL kept on one line is not cut after "https://"; what does not fit is elided.
    layout->addWidget(m_link);
    // Connected once; the handler reads the members when clicked, so after a refill it opens the
    // current value.
    connect(m_link, &QPushButton::clicked, this, [this] {
        if (m_showsLink)
            QDesktopServices::openUrl(QUrl(m_value, QUrl::StrictMode));
    });
    setCell(label, value, isLink);
}

void InfoRow::setCell(const QString& label, const QString& value, bool isLink) {
    m_label = label;
    m_value = value;
    m_showsLink = isLink && isOpenableURL(value);
    m_caption->setText(label);
    if (m_showsLink) {
        m_link->setFullText(value);
        // The caption says what the link is: "主页 https://…".
        m_link->setAccessibleName(label + QLatin1Char(' ') + value);
    } else {
        m_valueLabel->setText(value);
    }
    // Exactly one of the two is shown; the hidden one keeps the text of its last use.
    m_valueLabel->setVisible(!m_showsLink);
    m_link->setVisible(m_showsLink);
}

} // namespace kavoro
