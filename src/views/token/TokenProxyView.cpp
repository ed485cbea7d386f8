/*
 * Builds the API access tab once in the constructor and then keeps two parts of it live. The key
 * label is filled by refreshKey(), which runs at the end of construction, on each show event and
 * after either copy. The endpoint text stays as built, while its button turns into a checkmark and
 * is put back by a timer. What goes to the clipboard comes from m_apiEndpoint or keyToCopy(), not
 * from the labels, so the shortened key on screen is not what gets copied.
 */
#include "views/token/TokenProxyView.h"

#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "utilities/BuildSettings.h"
#include "viewmodels/TokenProxyContent.h"
#include "views/components/Divider.h"
#include "views/components/TextLabel.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavoro {

namespace {

// With clicks at 0 ms and 1500 ms, the reset of the first fires at 2000 ms, so the second mark
// lasts 500 ms.
constexpr int copiedResetMs = 2000;

QToolButton* copyButton(const QString& accessibleName, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIconSize(QSize(16, 16));
    b->setIcon(
        Symbols::icon(QStringLiteral("doc.on.doc"), Theme::points(Theme::TextStyle::caption), Theme::blue()));
    b->setAccessibleName(accessibleName);
    b->setToolTip(accessibleName);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A labelled value with its copy button, on the text background.
QWidget* card(const QString& caption, QLabel* value, QToolButton* button, QWidget* parent, const char* name) {
    auto* frame = new QWidget(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setAttribute(Qt::WA_StyledBackground);
    // The selector uses the frame's object name, so the border and background do not spread to the
    // labels and the button inside. The name has to be set before it is read here.
    frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                             .arg(frame->objectName(), Theme::css(frame->palette().color(QPalette::Base)),
                                  Theme::css(Theme::separator())));
    auto* stack = new QVBoxLayout(frame);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(6);
    stack->addWidget(
        new TextLabel(caption, Theme::font(Theme::TextStyle::caption), Theme::secondaryLabel(), frame));
    auto* row = new QHBoxLayout;
    value->setParent(frame);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Uses the text as it is at this moment. The key label is still empty here, so refreshKey()
    // writes its accessible name again once there is a key to name.
    value->setAccessibleName(caption + QLatin1Char(' ') + value->text());
    row->addWidget(value);
    row->addStretch(1);
    button->setParent(frame);
    row->addWidget(button);
    stack->addLayout(row);
    return frame;
}

QLabel* modelTag(const QString& name, const QColor& color, QWidget* parent) {
    QFont font = Theme::font(Theme::TextStyle::caption);
    font.setBold(true);
    auto* tag = new QLabel(name, parent);
    tag->setFont(font);
    tag->setAlignment(Qt::AlignCenter);
    // The tint is a copy, so the text keeps the full colour while the background gets 15 percent
    // opacity.
    QColor tint = color;
    tint.setAlphaF(0.15);
    tag->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 5px 10px;")
                           .arg(Theme::css(color), Theme::css(tint)));
    return tag;
}

} // namespace

TokenProxyView::TokenProxyView(QWidget* parent)
    : TokenProxyView(TokenProxyContent(), BuildSettings::current().modelGatewayURL(), parent) {}

// The endpoint parameter is moved from in the initialiser list, so the body has to read
// m_apiEndpoint. The key label must exist before the closing refreshKey(), which writes to it.
TokenProxyView::TokenProxyView(TokenProxyContent content, QString apiEndpoint, QWidget* parent)
    : QWidget(parent), m_content(content), m_apiEndpoint(std::move(apiEndpoint)) {
    setObjectName(QStringLiteral("tokenProxyView"));
    // A QWidget subclass without its own paintEvent draws a style sheet background only when this
    // attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#tokenProxyView { background: %1; border-radius: 12px; }")
                      .arg(Theme::css(Theme::controlBackground())));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(16);

    stack->addWidget(new TextLabel(QStringLiteral("云端 API 接入"), Theme::font(Theme::TextStyle::headline),
                                   Theme::primaryLabel(), this));
    auto* explanation =
        new TextLabel(QStringLiteral("使用以下配置，即可在任何支持 OpenAI 接口的应用中接入 586 "
                                     "个大模型。Token 用量将自动计费到你的账户。"),
                      Theme::font(Theme::TextStyle::body), Theme::secondaryLabel(), this);
    explanation->setWordWrap(true);
    stack->addWidget(explanation);

    auto* endpoint = new TextLabel(m_apiEndpoint, Theme::monospaceFont(Theme::points(Theme::TextStyle::body)),
                                   Theme::blue(), this);
    endpoint->setObjectName(QStringLiteral("endpointText"));
    m_copyEndpoint = copyButton(QStringLiteral("复制 API Base URL"), this);
    m_copyEndpoint->setObjectName(QStringLiteral("copyEndpointButton"));
    stack->addWidget(card(QStringLiteral("API Base URL"), endpoint, m_copyEndpoint, this, "endpointCard"));

    m_key = new TextLabel(QString(), Theme::monospaceFont(Theme::points(Theme::TextStyle::body)),
                          Theme::primaryLabel(), this);
    m_key->setObjectName(QStringLiteral("keyText"));
    m_copyKey = copyButton(QStringLiteral("复制 API Key"), this);
    m_copyKey->setObjectName(QStringLiteral("copyKeyButton"));
    stack->addWidget(card(QStringLiteral("API Key"), m_key, m_copyKey, this, "keyCard"));

    stack->addWidget(new Divider(Qt::Horizontal, this, 1));

    stack->addWidget(new TextLabel(QStringLiteral("支持的模型 (部分)"),
                                   Theme::font(Theme::TextStyle::headline), Theme::primaryLabel(), this));
    const struct {
        const char* name;
        QColor color;
    } tags[] = {
        {"GPT-4o", Theme::green()},  {"Claude 3.7", Theme::purple()}, {"DeepSeek R1", Theme::blue()},
        {"Qwen 3", Theme::orange()}, {"Gemini 2.5", Theme::cyan()},   {"Grok 4", Theme::red()},
    };
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(8);
    // Three tags to a row: index 4 lands in row 1, column 1. The bound 6 has to match the number
    // of entries in tags, and the equal stretch shares spare width evenly among the columns.
    for (int i = 0; i < 6; ++i) {
        auto* tag = modelTag(QString::fromLatin1(tags[i].name), tags[i].color, this);
        tag->setObjectName(QStringLiteral("modelTag%1").arg(i));
        grid->addWidget(tag, i / 3, i % 3, Qt::AlignCenter);
        grid->setColumnStretch(i % 3, 1);
    }
    stack->addLayout(grid);

    auto* note = new TextLabel(
        QStringLiteral("共支持 586 个模型，涵盖 OpenAI、Claude、DeepSeek、Qwen、Llama 等全系列"),
        Theme::font(Theme::TextStyle::caption), Theme::tertiaryLabel(), this);
    note->setWordWrap(true);
    stack->addWidget(note);

    connect(m_copyEndpoint, &QToolButton::clicked, this, &TokenProxyView::copyEndpoint);
    connect(m_copyKey, &QToolButton::clicked, this, &TokenProxyView::copyKey);
    refreshKey();
}

// Returns what the last refreshKey() put on screen; it does not read the key again.
QString TokenProxyView::displayedKey() const {
    return m_key->text();
}

// A tab that was hidden while the key changed catches up here, because no signal reports a new key
// to this widget.
void TokenProxyView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshKey();
}

// The accessible name is built from the label's own text, so a screen reader gets the same
// shortened key that is displayed.
void TokenProxyView::refreshKey() {
    m_key->setText(m_content.shownKey());
    m_key->setAccessibleName(QStringLiteral("API Key ") + m_key->text());
}

// The timer has this widget as its context, so a reset still pending when the tab is destroyed is
// dropped instead of touching a deleted button.
void TokenProxyView::copyEndpoint() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_apiEndpoint);
    setCopied(true);
    // Each copy schedules its own reset; none is cancelled, so the first one ends the mark.
    QTimer::singleShot(copiedResetMs, this, [this] { setCopied(false); });
    refreshKey();
}

// Asks the content for the key at the moment of the click, then refreshes the label so that both
// reflect the current key. Unlike the endpoint, this copy sets no mark.
void TokenProxyView::copyKey() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_content.keyToCopy());
    refreshKey();
}

// Icon, colour and accessible name change together with the flag that isCopied() reports; the
// tooltip keeps its wording. Calling it twice with the same value changes nothing further.
void TokenProxyView::setCopied(bool copied) {
    m_copied = copied;
    m_copyEndpoint->setIcon(Symbols::icon(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"),
                                          Theme::points(Theme::TextStyle::caption),
                                          copied ? Theme::green() : Theme::blue()));
    m_copyEndpoint->setAccessibleName(copied ? QStringLiteral("已复制 API Base URL")
                                             : QStringLiteral("复制 API Base URL"));
}

} // namespace kavoro
