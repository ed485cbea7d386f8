#pragma once

#include "views/auth/WebAuthView.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class QStackedWidget;
class QPushButton;
class QTimer;

namespace kavoro {

class AuthService;
class LoginViewModel;

// The sign-in page: a welcome panel and, after "登录 / 注册", the vendor's web login with a
// success overlay once the login has gone through. The hand-back reaches the session service
// 0.8 s after the web page asked for it. The overlay never stays over a sign-in that did not
// happen: it goes when the session service turns the hand-back down, when no hand-back
// follows the callback page within that delay, when the page moves on elsewhere, and when
// the user leaves the web login.
class LoginView : public QWidget {
    Q_OBJECT

public:
    static constexpr int handBackDelayMs = 800;

    explicit LoginView(AuthService& authService, QWidget* parent = nullptr);
    ~LoginView() override;

    bool showWebView() const { return m_showWebView; }
    bool isLoginCompleting() const { return m_isLoginCompleting; }
    std::optional<QUrl> pendingCallbackURL() const { return m_pendingCallbackURL; }
    // The web login of the current opening, or null on the welcome panel.
    WebAuthView* webAuthView() const { return m_webAuthView; }

    void openWebLogin();
    void closeWebLogin();

private:
    QWidget* makeWelcomePanel();
    QWidget* makeWebLoginPanel();
    QWidget* makeSuccessOverlay(QWidget* parent);
    QWidget* makeFeatureRow(const QString& icon, const QString& text);
    QPushButton* makeBackButton(QWidget* parent);
    void showSuccessOverlay(bool animated);
    void clearSuccessOverlay();
    void watchWebPage();
    void receiveCallback(const QUrl& url);

    LoginViewModel* m_viewModel;
    bool m_showWebView = false;
    bool m_isLoginCompleting = false;
    std::optional<QUrl> m_pendingCallbackURL;
    int m_handBacksWaiting = 0; // arrivals whose call to the session service is still to come

    QStackedWidget* m_panels = nullptr;
    QWidget* m_welcomePanel = nullptr;
    QWidget* m_webLoginPanel = nullptr;
    QWidget* m_webArea = nullptr;
    QWidget* m_overlay = nullptr;
    QTimer* m_overlayTimeout = nullptr; // armed when the callback page has loaded
    QPointer<WebAuthView> m_webAuthView;
};

} // namespace kavoro
