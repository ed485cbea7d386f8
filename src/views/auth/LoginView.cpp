/*
 * Shows the sign-in screen as two stacked panels, a welcome page and a web login with a success
 * overlay on top. openWebLogin() gets a URL from the view model and creates a WebAuthView for it,
 * which reports back through two callbacks: one shows the overlay, the other hands over the
 * callback URL. receiveCallback() passes that URL to the view model after a delay.
 * m_isLoginCompleting, m_handBacksWaiting and the timeout together decide how long the overlay
 * stays. Going back or a failed sign-in runs closeWebLogin(), which cancels the login and drops
 * the page.
 */
#include "views/auth/LoginView.h"

#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "viewmodels/LoginViewModel.h"
#include "views/auth/WebAuthView.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/Divider.h"
#include "views/components/SymbolLabel.h"
#include "views/components/TextLabel.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kavoro {

namespace {

using Style = Theme::TextStyle;

// The product logo: "AI" on a blue-to-purple rounded square.
class LogoView : public QWidget {
public:
    explicit LogoView(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(88, 88);
        // The effect draws outside the 88-pixel square, over the parent; the layout counts only
        // the square itself. The widget owns the effect once it is set.
        auto* shadow = new QGraphicsDropShadowEffect(this);
        QColor color = Theme::blue();
        color.setAlphaF(0.3f);
        shadow->setColor(color);
        shadow->setBlurRadius(40); // twice the radius: Qt's blur radius spans the whole blur
        shadow->setOffset(0, 10);
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        Theme::paintBrandTile(painter, QRectF(rect()), 24);
        painter.setPen(Qt::white);
        painter.setFont(Theme::systemFont(36, QFont::Bold));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("AI"));
    }
};

// The overlay's translucent backdrop over the web page.
class MaterialBackdrop : public QWidget {
public:
    explicit MaterialBackdrop(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_StyledBackground, false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor color = Theme::windowBackground();
        // A tenth of the page behind still shows through, which works only while the overlay lies
        // above the page in the same area.
        color.setAlphaF(0.9f);
        painter.fillRect(rect(), color);
    }
};

} // namespace

LoginView::LoginView(AuthService& authService, QWidget* parent)
    : QWidget(parent), m_viewModel(new LoginViewModel(authService, this)) {
    setObjectName(QStringLiteral("loginView"));
    setAutoFillBackground(true);
    m_panels = new QStackedWidget(this);
    m_welcomePanel = makeWelcomePanel();
    m_webLoginPanel = makeWebLoginPanel();
    // The first page added to a stacked widget becomes the current one, so the view starts on the
    // welcome panel.
    m_panels->addWidget(m_welcomePanel);
    m_panels->addWidget(m_webLoginPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panels);

    // Takes the overlay away if the callback page has loaded but no hand-back follows.
    // watchWebPage() starts it; receiveCallback() and clearSuccessOverlay() stop it.
    m_overlayTimeout = new QTimer(this);
    m_overlayTimeout->setSingleShot(true);
    m_overlayTimeout->setInterval(handBackDelayMs);
    connect(m_overlayTimeout, &QTimer::timeout, this, &LoginView::clearSuccessOverlay);
    // The hand-back came but was not kept: back to the start, so the user can sign in again.
    connect(m_viewModel, &LoginViewModel::signInFailed, this, &LoginView::closeWebLogin);
}

// closeWebLogin() has already cancelled and cleared m_showWebView, so this concerns only a panel
// still open.
LoginView::~LoginView() {
    // A login left open when the window goes is not taken back later.
    if (m_showWebView)
        m_viewModel->cancelLogin();
}

// Made without a parent; m_panels takes ownership when the panel is added to it.
QWidget* LoginView::makeWelcomePanel() {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("welcomePanel"));

    auto* content = new QVBoxLayout;
    content->setSpacing(32);
    content->setContentsMargins(48, 48, 48, 48);

    auto* header = new QVBoxLayout;
    header->setSpacing(16);
    header->addWidget(new LogoView(panel), 0, Qt::AlignHCenter);
    auto* name =
        new TextLabel(QStringLiteral("Kavoro"), Theme::systemFont(28, QFont::Bold), Theme::primaryLabel());
    name->setObjectName(QStringLiteral("productName"));
    header->addWidget(name, 0, Qt::AlignHCenter);
    header->addWidget(new TextLabel(QStringLiteral("本地 AI 软件管理平台"), Theme::font(Style::body),
                                    Theme::secondaryLabel()),
                      0, Qt::AlignHCenter);
    content->addLayout(header);

    auto* signIn = new QVBoxLayout;
    signIn->setSpacing(16);
    auto* button = new QPushButton(QStringLiteral("登录 / 注册"), panel);
    button->setObjectName(QStringLiteral("signInButton"));
    button->setIcon(Symbols::icon(QStringLiteral("person.crop.circle.badge.checkmark"), 18, Qt::white));
    button->setIconSize(QSize(18, 18));
    button->setFont(Theme::font(Style::headline));
    button->setMaximumWidth(280);
    button->setMinimumWidth(280);
    button->setFixedHeight(48);
    button->setCursor(Qt::PointingHandCursor);
    // The three colours fill the markers in order: normal, hover, pressed. darker(100) would leave
    // the blue unchanged, so 108 is a slight step and 120 a clearer one.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border-radius: 10px; padding: 0 14px; }"
                       "QPushButton:hover { background: %2; }"
                       "QPushButton:pressed { background: %3; }")
            .arg(Theme::css(Theme::blue()), Theme::css(Theme::blue().darker(108)),
                 Theme::css(Theme::blue().darker(120))) +
        Theme::focusRingCss(QStringLiteral("QPushButton"), true));
    connect(button, &QPushButton::clicked, this, &LoginView::openWebLogin);
    signIn->addWidget(button, 0, Qt::AlignHCenter);
    signIn->addWidget(new TextLabel(QStringLiteral("使用手机号、密码或微信登录"), Theme::font(Style::caption),
                                    Theme::tertiaryLabel()),
                      0, Qt::AlignHCenter);
    content->addLayout(signIn);

    auto* features = new QVBoxLayout;
    features->setSpacing(12);
    features->setContentsMargins(0, 8, 0, 0);
    features->addWidget(
        makeFeatureRow(QStringLiteral("cpu"), QStringLiteral("管理本地 AI 软件 (Ollama, Qwen, Llama...)")), 0,
        Qt::AlignHCenter);
    features->addWidget(makeFeatureRow(QStringLiteral("bolt.fill"), QStringLiteral("接入 586 个云端大模型")),
                        0, Qt::AlignHCenter);
    features->addWidget(
        makeFeatureRow(QStringLiteral("chart.bar.fill"), QStringLiteral("实时 Token 用量追踪")), 0,
        Qt::AlignHCenter);
    content->addLayout(features);

    auto* terms = new QHBoxLayout;
    terms->setSpacing(4);
    terms->addStretch();
    terms->addWidget(new TextLabel(QStringLiteral("登录即表示同意"), Theme::font(Style::caption2),
                                   Theme::tertiaryLabel()));
    auto* termsName = new TextLabel(QStringLiteral("服务条款"), Theme::font(Style::caption2), Theme::blue());
    termsName->setObjectName(QStringLiteral("termsLabel"));
    terms->addWidget(termsName);
    terms->addStretch();

    // The layouts above have no widget yet. Once they are added here, Qt makes the panel the
    // parent of the labels in them that were created without one.
    auto* layout = new QVBoxLayout(panel);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 20);
    // The equal stretches above and below centre the content, while the terms line stays at the
    // bottom edge.
    layout->addStretch();
    layout->addLayout(content);
    layout->addStretch();
    layout->addLayout(terms);
    return panel;
}

// Rows are centred one by one, yet the shared width of 320 and the icon column of 24 make their
// icons and texts line up, however long each text is.
QWidget* LoginView::makeFeatureRow(const QString& icon, const QString& text) {
    auto* row = new QWidget;
    row->setFixedWidth(320);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* symbol = new SymbolLabel(icon, Theme::points(Style::body) + 3, Theme::blue(), row);
    symbol->setFixedWidth(24);
    layout->addWidget(symbol);
    layout->addWidget(new TextLabel(text, Theme::font(Style::callout), Theme::secondaryLabel(), row));
    layout->addStretch();
    return row;
}

// Used for the real button and for its invisible twin; both must come from here to have the same
// width.
QPushButton* LoginView::makeBackButton(QWidget* parent) {
    auto* button = new QPushButton(QStringLiteral("返回"), parent);
    button->setIcon(Symbols::icon(QStringLiteral("chevron.left"), 16, Theme::blue()));
    button->setIconSize(QSize(16, 16));
    button->setFont(Theme::font(Style::body));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral(
            "QPushButton { color: %1; background: transparent; padding: 0 2px; border-radius: 4px; }")
            .arg(Theme::css(Theme::blue())) +
        Theme::focusRingCss(QStringLiteral("QPushButton")));
    return button;
}

// Builds the bar and the empty web area with its hidden overlay. The page itself is created for
// each login by openWebLogin().
QWidget* LoginView::makeWebLoginPanel() {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("webLoginPanel"));

    auto* bar = new QWidget(panel);
    bar->setObjectName(QStringLiteral("webLoginTopBar"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 12, 16, 12);
    auto* back = makeBackButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    connect(back, &QPushButton::clicked, this, &LoginView::closeWebLogin);
    barLayout->addWidget(back);
    barLayout->addStretch();
    auto* title = new TextLabel(QStringLiteral("登录 Kavoro"), Theme::font(Style::headline),
                                Theme::primaryLabel(), bar);
    title->setObjectName(QStringLiteral("webLoginTitle"));
    barLayout->addWidget(title);
    barLayout->addStretch();
    // An invisible twin of the back button keeps the title in the middle of the bar.
    auto* balance = makeBackButton(bar);
    balance->setObjectName(QStringLiteral("backButtonBalance"));
    // A layout gives no room to a hidden widget unless its size is retained. Without this the
    // title would sit right of the middle by about half the button's width. Being hidden, the twin
    // cannot be clicked or reached with Tab.
    QSizePolicy policy = balance->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    balance->setSizePolicy(policy);
    balance->hide();
    barLayout->addWidget(balance);

    auto* divider = new Divider(Qt::Horizontal, panel);

    m_webArea = new QWidget(panel);
    m_webArea->setObjectName(QStringLiteral("webArea"));
    // The overlay and the web page share cell 0,0, so they cover each other, and raise() decides
    // which is on top. openWebLogin() casts this layout to QGridLayout without a check, so the
    // type must not change.
    auto* grid = new QGridLayout(m_webArea);
    grid->setContentsMargins(0, 0, 0, 0);
    m_overlay = makeSuccessOverlay(m_webArea);
    grid->addWidget(m_overlay, 0, 0);
    m_overlay->hide();

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(divider);
    layout->addWidget(m_webArea, 1);
    return panel;
}

QWidget* LoginView::makeSuccessOverlay(QWidget* parent) {
    auto* overlay = new MaterialBackdrop(parent);
    overlay->setObjectName(QStringLiteral("loginSuccessOverlay"));

    auto* badge = new QWidget(overlay);
    badge->setFixedSize(110, 110);
    auto* badgeLayout = new QGridLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    auto* circle = new QWidget(badge);
    circle->setFixedSize(110, 110);
    QColor fill = Theme::green();
    fill.setAlphaF(0.15f);
    QColor ring = Theme::green();
    ring.setAlphaF(0.3f);
    // The radius of 55 is half of 110, which makes the square a circle. This sheet has no selector
    // and would reach child widgets too; the check mark is therefore a child of the badge and not
    // of the circle.
    circle->setStyleSheet(QStringLiteral("background: %1; border: 1.5px solid %2; border-radius: 55px;")
                              .arg(Theme::css(fill), Theme::css(ring)));
    badgeLayout->addWidget(circle, 0, 0);
    // Goes into the same cell as the circle, so the mark lies centred on it.
    badgeLayout->addWidget(
        new SymbolLabel(QStringLiteral("checkmark.circle.fill"), 64, Theme::green(), badge), 0, 0,
        Qt::AlignCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(10);
    QFont titleFont = Theme::font(Style::title2);
    titleFont.setBold(true);
    auto* title = new TextLabel(QStringLiteral("登录成功"), titleFont, Theme::primaryLabel());
    title->setObjectName(QStringLiteral("loginSuccessTitle"));
    texts->addWidget(title, 0, Qt::AlignHCenter);
    texts->addWidget(new TextLabel(QStringLiteral("正在进入 Kavoro..."), Theme::font(Style::body),
                                   Theme::secondaryLabel()),
                     0, Qt::AlignHCenter);

    auto* column = new QVBoxLayout(overlay);
    column->setSpacing(28);
    column->addStretch();
    column->addWidget(badge, 0, Qt::AlignHCenter);
    column->addLayout(texts);
    column->addWidget(new ActivityIndicator(28, Theme::green(), overlay), 0, Qt::AlignHCenter);
    column->addStretch();
    return overlay;
}

// When the view model gives no URL, no page is created, but the panel still opens and its back
// button leads out.
void LoginView::openWebLogin() {
    m_showWebView = true;
    // A fresh login URL, and with it a fresh state, for every opening.
    if (const auto url = m_viewModel->startLogin()) {
        // The page is a child of m_webArea and so goes with this view, whose pointer both
        // callbacks hold.
        m_webAuthView = new WebAuthView(
            *url, [this] { showSuccessOverlay(true); },
            [this](const QUrl& handBack) { receiveCallback(handBack); }, m_webArea);
        static_cast<QGridLayout*>(m_webArea->layout())->addWidget(m_webAuthView, 0, 0);
        m_webAuthView->show();
        // Must follow the assignment of m_webAuthView, as it copies that pointer to recognise the
        // page later.
        watchWebPage();
    }
    m_overlay->setVisible(m_isLoginCompleting);
    // The page was created after the overlay and would lie above it; raising puts the overlay back
    // on top.
    m_overlay->raise();
    m_panels->setCurrentWidget(m_webLoginPanel);
}

// Also the answer to signInFailed, so it can run without a click, and it copes with there being no
// page.
void LoginView::closeWebLogin() {
    m_showWebView = false;
    clearSuccessOverlay();
    m_viewModel->cancelLogin();
    m_panels->setCurrentWidget(m_welcomePanel);
    if (m_webAuthView) {
        m_webAuthView->hide();
        // Deleted from the event loop, since one of the page's own handlers may still be on the
        // call stack. The pointer is cleared at once, so the page's late signals no longer match
        // it in watchWebPage().
        m_webAuthView->deleteLater();
        m_webAuthView = nullptr;
    }
}

// A repeated call while the overlay is up only raises and shows it again; the fade is not
// restarted.
void LoginView::showSuccessOverlay(bool animated) {
    const bool wasCompleting = m_isLoginCompleting;
    m_isLoginCompleting = true;
    m_overlay->raise();
    m_overlay->show();
    if (!animated || wasCompleting)
        return;
    // A child widget has no opacity of its own in Qt, so the fade runs on an effect that renders
    // the overlay.
    auto* effect = new QGraphicsOpacityEffect(m_overlay);
    m_overlay->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", m_overlay);
    fade->setDuration(300);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    // With the effect gone, the overlay paints directly again instead of through a pixmap on every
    // repaint.
    connect(fade, &QPropertyAnimation::finished, m_overlay,
            [this] { m_overlay->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void LoginView::clearSuccessOverlay() {
    m_overlayTimeout->stop();
    m_isLoginCompleting = false;
    // Also deletes the effect, so a fade still under way loses its target and ends.
    m_overlay->setGraphicsEffect(nullptr);
    m_overlay->hide();
}

void LoginView::watchWebPage() {
    // Kept by the handlers below to know their page. After going back and signing in again,
    // m_webAuthView is the second page, and signals of the first are ignored.
    const QPointer<WebAuthView> web = m_webAuthView;
    // The page moved on to something else than the callback page: no sign-in is under way.
    connect(web, &WebAuthView::urlChanged, this, [this, web](const QUrl& url) {
        if (web && web == m_webAuthView && m_isLoginCompleting &&
            web->decision(url) == WebAuthView::NavigationDecision::allow)
            clearSuccessOverlay();
    });
    // The callback page is there; its hand-back must now follow within the delay.
    connect(web, &WebAuthView::loadFinished, this, [this, web] {
        // The hand-back can arrive before the load ends. Its own delayed call then settles the
        // overlay, so the timeout is not started and cannot hide it first.
        if (web && web == m_webAuthView && m_isLoginCompleting && m_handBacksWaiting == 0)
            m_overlayTimeout->start();
    });
}

// If URL A arrives and B follows within the delay, the counter reaches 2. The first call lowers it
// to 1 and already takes B; the second takes B again. Going back does not withdraw calls already
// scheduled, but destroying the view does, as it is their context object.
void LoginView::receiveCallback(const QUrl& url) {
    m_pendingCallbackURL = url;
    // The awaited hand-back is here, so the timeout must not remove the overlay while the call
    // below waits.
    m_overlayTimeout->stop();
    ++m_handBacksWaiting;
    // Each arrival schedules its own call; each call takes the latest URL.
    QTimer::singleShot(handBackDelayMs, this, [this] {
        // Lowered before completeLogin(), so whatever that sets off already sees the count without
        // this call.
        --m_handBacksWaiting;
        // Turned down (no token or user id, a stale state): the user is still here and can
        // try again.
        if (!m_viewModel->completeLogin(*m_pendingCallbackURL))
            clearSuccessOverlay();
    });
}

} // namespace kavoro
