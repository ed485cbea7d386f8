#include "services/AuthService.h"

#include "models/SessionVerifyResponse.h"
#include "platform/UserDefaults.h"
#include "services/KeychainError.h"
#include "services/KeychainService.h"
#include "services/StoredKeys.h"
#include "utilities/BearerAuthorization.h"
#include "utilities/BuildSettings.h"
#include "utilities/ReplyWaiter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QUuid>

#include <memory>

namespace kavoro {

using namespace std::chrono_literals;

namespace {

constexpr auto requestLimit = 60s;

using keys::Defaults;
using keys::Keychain;

// The first value of each query item name, percent-decoded, with "+" kept as it is. An item
// without "=" has no value; "name=" has the empty value.
std::optional<QString> firstQueryValue(const QString& encodedQuery, const QString& name) {
    const auto items = encodedQuery.split(QLatin1Char('&'));
    for (const QString& item : items) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString rawName = equals < 0 ? item : item.left(equals);
        if (QUrl::fromPercentEncoding(rawName.toUtf8()) != name)
            continue;
        if (equals < 0)
            return std::nullopt;
        return QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
    }
    return std::nullopt;
}

} // namespace

AuthService::AuthService(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_network(new QNetworkAccessManager(this)) {
    restore();
}

AuthService::~AuthService() = default;

AuthService& AuthService::shared() {
    static AuthService* instance = [] {
        const BuildSettings& settings = BuildSettings::current();
        Environment env;
        env.keychain = &KeychainService::shared();
        env.defaults = &UserDefaults::standard();
        env.accountOrigin = settings.accountOrigin;
        env.loginOrigin = settings.loginOrigin;
        env.homeDirectory = QDir::homePath();
        return new AuthService(env);
    }();
    return *instance;
}

void AuthService::restore() {
    // A login abandoned in an earlier run is not taken back any more.
    if (m_env.defaults->contains(Defaults::oauthState) && !currentPendingState())
        clearPendingState();
    // A sign-out holds even when its session could not be removed then: never restored.
    if (m_env.defaults->value(Defaults::pendingSignOut, false).toBool()) {
        if (!removeStoredSession())
            clearPendingSignOut();
        return;
    }
    const auto token = m_env.keychain->get(Keychain::sessionToken);
    if (!token)
        return;
    const auto userId = m_env.keychain->get(Keychain::userId);
    if (!userId)
        return;
    setSignedIn(true, *userId, m_env.keychain->get(Keychain::displayName).value_or(QString()));
    if (!m_env.defaults->contains(Defaults::lastUserId))
        m_env.defaults->setValue(Defaults::lastUserId, *userId);
    QMetaObject::invokeMethod(
        this, [this, token = *token] { verifyToken(token); }, Qt::QueuedConnection);
}

QCoro::Task<> AuthService::verifyToken(QString token) {
    QNetworkRequest request(QUrl(m_env.accountOrigin + QStringLiteral("/auth/verify")));
    request.setTransferTimeout(int(std::chrono::milliseconds(requestLimit).count()));
    setBearerAuthorization(request, token);
    std::unique_ptr<QNetworkReply> reply(m_network->get(request));
    co_await waitForReply(reply.get(), requestLimit);

    bool signOut = false;
    const int error = reply->error();
    // Transport failures leave the user signed in; the HTTP status is not looked at.
    if (error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied)
        signOut = SessionVerifyResponse::signsOut(reply->readAll());
    if (signOut)
        logout();
    emit tokenCheckFinished();
}

std::optional<QUrl> AuthService::makeLoginURL() {
    const QString state = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m_env.defaults->setValue(Defaults::oauthState, state);
    m_env.defaults->setValue(Defaults::oauthStateIssued, QDateTime::currentSecsSinceEpoch());
    const QString redirect = QString::fromLatin1(
        QUrl::toPercentEncoding(m_env.accountOrigin + QStringLiteral("/auth/callback"), "!$&'()*+,;=:@/?"));
    const QString text = m_env.loginOrigin + QStringLiteral("/authorize?client_id=kavoro&redirect_uri=") +
                         redirect + QStringLiteral("&state=") + state;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

void AuthService::cancelLogin() {
    clearPendingState();
}

void AuthService::clearPendingState() {
    m_env.defaults->remove(Defaults::oauthState);
    m_env.defaults->remove(Defaults::oauthStateIssued);
    m_env.defaults->sync();
}

// The state of the pending login while it is within its lifetime. A state without its issue
// time was left by a version that kept it forever: expired.
std::optional<QString> AuthService::currentPendingState() const {
    const QVariant state = m_env.defaults->value(Defaults::oauthState);
    bool known = false;
    const qint64 issued = m_env.defaults->value(Defaults::oauthStateIssued).toLongLong(&known);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 lifetime = std::chrono::seconds(pendingLoginLifetime).count();
    // A little slack for a clock set back while the login was open.
    if (!state.isValid() || !known || issued > now + 60 || now - issued > lifetime)
        return std::nullopt;
    return state.toString();
}

void AuthService::handleCallback(const QUrl& url) {
    if (!url.isValid() || !url.hasQuery())
        return;
    const QString query = url.query(QUrl::FullyEncoded);
    const auto token = firstQueryValue(query, QStringLiteral("token"));
    const auto apiKey = firstQueryValue(query, QStringLiteral("api_key"));
    const auto userId = firstQueryValue(query, QStringLiteral("user_id"));
    const auto displayName = firstQueryValue(query, QStringLiteral("display_name"));
    if (!token || !userId)
        return;

    // Only the hand-back of the login this app started is accepted, and only once.
    const auto state = firstQueryValue(query, QStringLiteral("state"));
    if (!state)
        return;
    const auto expected = currentPendingState();
    if (!expected) {
        clearPendingState(); // an expired one is gone for good
        return;
    }
    if (*state != *expected)
        return;
    clearPendingState();

    // What an unfinished sign-out left goes first, so no item of that session outlives it.
    if (m_env.defaults->value(Defaults::pendingSignOut, false).toBool())
        removeStoredSession();
    // The session is stored first: a sign-in the next start would not find is no sign-in.
    try {
        m_env.keychain->save(Keychain::sessionToken, *token);
        m_env.keychain->save(Keychain::userId, *userId);
        if (apiKey)
            m_env.keychain->save(Keychain::userApiKey, *apiKey);
        if (displayName)
            m_env.keychain->save(Keychain::displayName, *displayName);
    } catch (const KeychainError& e) {
        for (const QLatin1StringView key :
             {Keychain::sessionToken, Keychain::userId, Keychain::userApiKey, Keychain::displayName})
            m_env.keychain->remove(key);
        emit signInFailed(QStringLiteral("登录信息无法保存"),
                          QStringLiteral("无法把登录信息保存到系统钥匙串（桌面的密钥环），因此没有登录。\n"
                                         "请解锁桌面的密钥环；如果还没有，请先在桌面设置一个密钥环"
                                         "（例如 GNOME 密钥环），然后重新登录。"),
                          QStringLiteral("技术原因：") + e.displayText());
        return;
    }

    const QVariant lastUserId = m_env.defaults->value(Defaults::lastUserId);
    if (lastUserId.isValid() && lastUserId.toString() != *userId) {
        stopAndClearSoftwareConfigs();
        const bool wasSwitched = accountSwitched();
        m_env.defaults->setValue(Defaults::accountSwitched, true);
        if (!wasSwitched)
            emit accountSwitchedChanged(true);
    }
    m_env.defaults->setValue(Defaults::lastUserId, *userId);
    clearPendingSignOut();
    // On disk before anyone is told: the next start (or a fresh process of the app) reads it.
    m_env.defaults->sync();

    setSignedIn(true, *userId, displayName.value_or(QString()));
    emit activationRequested();
}

bool AuthService::accountSwitched() const {
    return m_env.defaults->value(Defaults::accountSwitched, false).toBool();
}

void AuthService::acknowledgeAccountSwitch() {
    if (!accountSwitched())
        return;
    // Set back to false rather than removed, as the stored flag has always been.
    m_env.defaults->setValue(Defaults::accountSwitched, false);
    emit accountSwitchedChanged(false);
}

void AuthService::stopAndClearSoftwareConfigs() {
    for (const char* name : {"openclaw", "ollama"}) {
        QProcess pkill;
        pkill.setProcessChannelMode(QProcess::ForwardedChannels);
        pkill.start(m_env.pkillPath, {QString::fromLatin1(name)});
        if (pkill.waitForStarted(-1))
            pkill.waitForFinished(-1);
    }
    QFile::remove(QDir(m_env.homeDirectory).filePath(QStringLiteral(".openclaw/openclaw.json")));
}

void AuthService::logout() {
    const auto token = m_env.keychain->get(Keychain::sessionToken);
    if (token)
        QMetaObject::invokeMethod(
            this, [this, token = *token] { sendLogout(token); }, Qt::QueuedConnection);
    const std::optional<QString> failure = removeStoredSession();
    if (failure) {
        // Without this the next launch would find the session and sign the user in again.
        m_env.defaults->setValue(Defaults::pendingSignOut, true);
        m_env.defaults->sync();
    }
    setSignedIn(false, QString(), QString());
    if (failure)
        emit signOutIncomplete(QStringLiteral("登录信息无法删除"),
                               QStringLiteral("已退出登录，但系统钥匙串中保存的登录信息无法删除。\n"
                                              "下次启动时 Kavoro 会再次删除它，不会自动登录。"
                                              "请确认系统的密钥环服务已运行并已解锁。"),
                               QStringLiteral("技术原因：") + *failure);
}

std::optional<QString> AuthService::removeStoredSession() {
    std::optional<QString> failure;
    for (const QLatin1StringView key : Keychain::sessionItems)
        if (auto refused = m_env.keychain->remove(key); refused && !failure)
            failure = std::move(refused);
    return failure;
}

void AuthService::clearPendingSignOut() {
    if (!m_env.defaults->contains(Defaults::pendingSignOut))
        return;
    m_env.defaults->remove(Defaults::pendingSignOut);
    m_env.defaults->sync();
}

QCoro::Task<> AuthService::sendLogout(QString token) {
    QNetworkRequest request(QUrl(m_env.accountOrigin + QStringLiteral("/auth/logout")));
    request.setTransferTimeout(int(std::chrono::milliseconds(requestLimit).count()));
    setBearerAuthorization(request, token);
    // No body, but say so: servers may refuse a POST without a length.
    request.setHeader(QNetworkRequest::ContentLengthHeader, 0);
    std::unique_ptr<QNetworkReply> reply(m_network->sendCustomRequest(request, "POST"));
    co_await waitForReply(reply.get(), requestLimit);
}

void AuthService::setSignedIn(bool isLoggedIn, const QString& userId, const QString& displayName) {
    if (m_userId != userId) {
        m_userId = userId;
        emit userIdChanged(m_userId);
    }
    if (m_displayName != displayName) {
        m_displayName = displayName;
        emit displayNameChanged(m_displayName);
    }
    if (m_isLoggedIn != isLoggedIn) {
        m_isLoggedIn = isLoggedIn;
        emit isLoggedInChanged(m_isLoggedIn);
    }
}

} // namespace kavoro
