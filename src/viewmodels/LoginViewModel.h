#pragma once

#include <QObject>
#include <QUrl>

#include <optional>

namespace kavoro {

class AuthService;

// The sign-in page's controller: one web login at a time through the session service.
class LoginViewModel : public QObject {
    Q_OBJECT

public:
    explicit LoginViewModel(AuthService& authService, QObject* parent = nullptr);

    // A fresh login URL, and with it a fresh state, for every opening; nothing when none can
    // be made.
    std::optional<QUrl> startLogin();
    // The login under way is given up: a hand-back that comes later is not taken.
    void cancelLogin();
    // Hands the web page's hand-back on; true when the user is now signed in.
    bool completeLogin(const QUrl& callback);

signals:
    // The hand-back came but was not kept.
    void signInFailed();

private:
    AuthService& m_authService;
};

} // namespace kavoro
