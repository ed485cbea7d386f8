#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QSettings;

namespace kavoro {

class KeychainService;

// The sign-in state: restored from the keychain at construction (with a background check of
// the token), the web login URL, the hand-back, the change-of-account clean-up and sign-out.
// Lives on the main thread.
class AuthService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY isLoggedInChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY displayNameChanged)
    Q_PROPERTY(QString userId READ userId NOTIFY userIdChanged)
    Q_PROPERTY(bool accountSwitched READ accountSwitched NOTIFY accountSwitchedChanged)

public:
    struct Environment {
        KeychainService* keychain = nullptr;
        QSettings* defaults = nullptr;
        QString accountOrigin;
        QString loginOrigin;
        QString homeDirectory;
        QString pkillPath = QStringLiteral("/usr/bin/pkill");
    };

    explicit AuthService(Environment environment, QObject* parent = nullptr);
    ~AuthService() override;

    static AuthService& shared();

    bool isLoggedIn() const { return m_isLoggedIn; }
    QString displayName() const { return m_displayName; }
    QString userId() const { return m_userId; }
    // Another account has signed in since the software page last told the user so. Kept in
    // the user defaults across launches (and sign-outs) until acknowledged.
    bool accountSwitched() const;
    // The user has been told to configure the software again: the switch is forgotten.
    void acknowledgeAccountSwitch();

    // A started login is accepted back for this long.
    static constexpr std::chrono::minutes pendingLoginLifetime{10};

    // The authorize URL of the web login with a fresh state, which is stored in the user defaults
    // with the time it was issued.
    std::optional<QUrl> makeLoginURL();
    // Forgets the pending login: the user left the web login, so no hand-back of it is taken.
    void cancelLogin();
    // Accepts a sign-in hand-back of the pending, unexpired login; any other URL is ignored.
    // When the keychain cannot store the session, nothing is kept and signInFailed is emitted.
    void handleCallback(const QUrl& url);
    // Signs out and removes the stored session. When the keychain keeps it, the sign-out is
    // remembered (no later launch restores it, and its next start removes it) and
    // signOutIncomplete tells the user.
    void logout();

signals:
    void isLoggedInChanged(bool isLoggedIn);
    void displayNameChanged(const QString& displayName);
    void userIdChanged(const QString& userId);
    void accountSwitchedChanged(bool accountSwitched);
    // A hand-back was accepted: the app's window should come to the front.
    void activationRequested();
    // The launch check of the stored token has ended, whatever its outcome.
    void tokenCheckFinished();
    // A hand-back was accepted but the session could not be stored; the user is not signed in.
    // `message`: what happened and what to do; `detail`: the technical cause, for a
    // secondary line.
    void signInFailed(const QString& title, const QString& message, const QString& detail);
    // The user is signed out, but the stored session could not be removed from the keychain.
    void signOutIncomplete(const QString& title, const QString& message, const QString& detail);

private:
    void restore();
    std::optional<QString> currentPendingState() const;
    void clearPendingState();
    QCoro::Task<> verifyToken(QString token);
    QCoro::Task<> sendLogout(QString token);
    void stopAndClearSoftwareConfigs();
    // Nothing when no session item is left, else the first reason one stayed.
    std::optional<QString> removeStoredSession();
    void clearPendingSignOut();
    void setSignedIn(bool isLoggedIn, const QString& userId, const QString& displayName);

    Environment m_env;
    QNetworkAccessManager* m_network;
    bool m_isLoggedIn = false;
    QString m_displayName;
    QString m_userId;
};

} // namespace kavoro
