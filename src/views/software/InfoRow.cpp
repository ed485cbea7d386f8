#include "views/software/InfoRow.h"

#include "ui/Theme.h"

#include <QDesktopServices>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace kavoro {

bool InfoRow::isOpenableURL(const QString& value) {
    const QUrl url(value, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty();
}

InfoRow::InfoRow(const QString& label, const QString& value, bool isLink, QWidget* parent)
    : QWidget(parent), m_label(label), m_value(value), m_showsLink(isLink && isOpenableURL(value)) {
    setObjectName(QStringLiteral("infoRow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* caption = new QLabel(label, this);
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(Theme::font(Theme::TextStyle::caption));
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(Theme::secondaryLabel())));
    layout->addWidget(caption);
    m_valueLabel = new QLabel(this);
    m_valueLabel->setObjectName(QStringLiteral("infoValue"));
    m_valueLabel->setFont(Theme::font(Theme::TextStyle::body));
    m_valueLabel->setWordWrap(true);
    if (m_showsLink) {
        m_valueLabel->setTextFormat(Qt::RichText);
        // Rich text wraps only at spaces: a URL kept on one line is not cut after "https://".
        m_valueLabel->setWordWrap(false);
        m_valueLabel->setText(
            QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none;\">%3</a>")
                .arg(QUrl(value).toString(QUrl::FullyEncoded).toHtmlEscaped(), Theme::blue().name(),
                     value.toHtmlEscaped()));
        m_valueLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        m_valueLabel->setCursor(Qt::PointingHandCursor);
        connect(m_valueLabel, &QLabel::linkActivated, this,
                [value] { QDesktopServices::openUrl(QUrl(value, QUrl::StrictMode)); });
    } else {
        m_valueLabel->setTextFormat(Qt::PlainText);
        m_valueLabel->setText(value);
    }
    layout->addWidget(m_valueLabel);
}

} // namespace kavoro
