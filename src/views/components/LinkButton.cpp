/*
 * Shows as much of a link's text as the button's width allows. The whole text lives in m_fullText,
 * while QPushButton's own text holds only what is displayed, so sizes are measured from the
 * former. A new text and each resize lead to updateElision(), which picks the displayed text
 * again.
 */
#include "views/components/LinkButton.h"

#include "ui/Theme.h"

#include <QStyle>
#include <QStyleOptionButton>

namespace kavoro {

namespace {
constexpr int horizontalPadding = 2;
}

LinkButton::LinkButton(QWidget* parent) : QPushButton(parent) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border-radius: 4px;"
                                 " padding: 0 %2px; text-align: left; }")
                      .arg(Theme::css(Theme::accent()))
                      .arg(horizontalPadding) +
                  Theme::focusRingCss(QStringLiteral("QPushButton")));
}

void LinkButton::setFullText(const QString& text) {
    if (m_fullText == text)
        return;
    m_fullText = text;
    setToolTip(text);
    setAccessibleName(text);
    updateGeometry();
    // A new text may leave the button's size as it was, and then no resize event would refresh the
    // elision.
    updateElision();
}

QSize LinkButton::sizeHint() const {
    // The button's own size for the whole text.
    QStyleOptionButton option;
    initStyleOption(&option);
    // Measuring the displayed text instead would let a cut button ask for its cut width and never
    // grow back.
    option.text = m_fullText;
    const QSize text(fontMetrics().horizontalAdvance(m_fullText), fontMetrics().height());
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, text, this);
}

// A width of 0 lets a layout squeeze the link below its text, which is then elided.
QSize LinkButton::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void LinkButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    updateElision();
}

void LinkButton::updateElision() {
    const int whole = fontMetrics().horizontalAdvance(m_fullText);
    // The hint less the text is what the style adds around it: with a text of 100, a hint of 104
    // and a width of 84, 80 pixels remain.
    const int room = width() - (sizeHint().width() - whole);
    // Cut only what does not fit: at its own size the whole text shows.
    setText(whole <= room ? m_fullText : fontMetrics().elidedText(m_fullText, Qt::ElideRight, qMax(0, room)));
}

} // namespace kavoro
