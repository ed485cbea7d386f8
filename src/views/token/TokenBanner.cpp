/*
 * Shows a success or error message on a tinted box. The kind is fixed at construction and decides
 * colours, symbol and names; setMessage then controls both text and visibility.
 */
#include "views/token/TokenBanner.h"

#include "ui/Theme.h"
#include "utilities/DisplayText.h"
#include "views/components/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>

#include <optional>

namespace kavoro {

TokenBanner::TokenBanner(Kind kind, QWidget* parent) : QWidget(parent) {
    const bool success = kind == Kind::success;
    setObjectName(success ? QStringLiteral("successBanner") : QStringLiteral("errorBanner"));
    // A QWidget subclass does not draw its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    QColor tint = success ? Theme::green() : Theme::red();
    tint.setAlphaF(0.1);
    // The selector uses the object name, so that must be set first; it keeps the box style off the
    // child widgets.
    setStyleSheet(
        QStringLiteral("#%1 { background: %2; border-radius: 8px; }").arg(objectName(), Theme::css(tint)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->addStretch(1);
    auto* symbol = new SymbolLabel(
        success ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill"),
        Theme::points(Theme::TextStyle::body), success ? Theme::green() : Theme::yellow(), this);
    // Read as the banner's kind, not as the glyph's name.
    symbol->setAccessibleName(success ? QStringLiteral("成功") : QStringLiteral("错误"));
    row->addWidget(symbol);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("bannerText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                              .arg(Theme::css(success ? Theme::green() : Theme::red())));
    row->addWidget(m_text);
    row->addStretch(1);
    // Hidden explicitly, so showing the parent does not bring up an empty banner.
    setVisible(false);
}

void TokenBanner::setMessage(const std::optional<QString>& message) {
    m_text->setText(DisplayText::paragraph(message.value_or(QString())));
    // Visibility depends on the optional, not on the text: an empty string still shows the banner.
    setVisible(message.has_value());
}

// Returns the text as displayed, after DisplayText::paragraph.
QString TokenBanner::message() const {
    return m_text->text();
}

} // namespace kavoro
