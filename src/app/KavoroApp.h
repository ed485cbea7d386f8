#pragma once

#include "models/AppVersionInfo.h"
#include "models/WindowPlacement.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace kavoro {

class AuthService;
class Bundle;
class SessionHandOver;
class SingleInstance;
class UpdateCheckService;

// The application: one window whose content is the sign-in page while nobody is signed in
// and the main view otherwise, and the road of every URL opened with the app to the sign-in
// hand-back.
class KavoroApp : public QObject {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 900;
    static constexpr int minimumHeight = 600;

    // `updater` null: the shared self-updater.
    KavoroApp(AuthService& authService, const Bundle& bundle, QObject* parent = nullptr,
              UpdateCheckService* updater = nullptr);
    ~KavoroApp() override;

    QWidget* window() const { return m_window; }
    // The sign-in page or the main view.
    QWidget* content() const { return m_content; }
    // The alert of a session the keychain could not store or remove, while it is open.
    QMessageBox* sessionAlert() const { return m_sessionAlert; }

    // A URL the system opened with the app: handed to the sign-in hand-back.
    void openURL(const QUrl& url);
    // Arguments of a later start of the app (or of this one): its URLs are opened, and the
    // window comes to the front.
    void openArguments(const QStringList& arguments);
    void activate();

    // After a web sign-in, the app hands over to a fresh process that restores the session
    // (see SessionHandOver) instead of showing the main view here; null: it stays here.
    void setSessionHandOver(SessionHandOver* handOver);
    // Where the window lies now, for a process that takes its place.
    WindowPlacement windowPlacement() const;
    // This process as the successor of a running one: shows the window at `placement` and,
    // once it has painted, takes the running instance's place on `instance` and comes to the
    // front. Turned away (the running one no longer waits), it asks to exit.
    void showAsSuccessor(SingleInstance& instance, const std::optional<WindowPlacement>& placement);

    // The update found by the check that ran when the content was last shown, while its sheet
    // is open.
    std::optional<AppVersionInfo> availableUpdate() const { return m_availableUpdate; }

    // The program: forwards to a running instance or becomes it, then runs the window.
    static int run(int argc, char** argv);
    // What must be set before the application object exists.
    static void prepareProcess();

signals:
    // The process has nothing left to do: its successor has taken over, or it was turned
    // away as one.
    void exitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showContent();
    void focusContent();
    void showSessionAlert(const QString& title, const QString& message, const QString& detail);
    void checkForUpdates();
    void presentUpdate(const AppVersionInfo& version);
    bool handOverSignIn();
    void takeOver();

    AuthService& m_authService;
    const Bundle& m_bundle;
    QWidget* m_window;
    QPointer<QWidget> m_content;
    bool m_contentIsMainView = false;
    QPointer<QMessageBox> m_sessionAlert;
    UpdateCheckService& m_updater;
    std::optional<AppVersionInfo> m_availableUpdate;
    QPointer<SessionHandOver> m_handOver;
    bool m_handOverFailed = false;
    SingleInstance* m_predecessor = nullptr; // while this process waits to take its place
    bool m_awaitingFirstFrame = false;
};

} // namespace kavoro
