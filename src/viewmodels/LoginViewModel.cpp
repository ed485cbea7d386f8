/*
 * Forwards the sign-in page's calls to the session service and relays that service's failure
 * signal; no login state is kept here.
 */
#include "viewmodels/LoginViewModel.h"

#include "services/AuthService.h"

namespace kavoro {

LoginViewModel::LoginViewModel(AuthService& authService, QObject* parent)
    : QObject(parent), m_authService(authService) {
    connect(&m_authService, &AuthService::signInFailed, this, &LoginViewModel::signInFailed);
}

std::optional<QUrl> LoginViewModel::startLogin() {
    return m_authService.makeLoginURL();
}

void LoginViewModel::cancelLogin() {
    m_authService.cancelLogin();
}

bool LoginViewModel::completeLogin(const QUrl& callback) {
    m_authService.handleCallback(callback);
    // Asked only after the callback is handled, which may change the answer.
    return m_authService.isLoggedIn();
}

} // namespace kavoro
