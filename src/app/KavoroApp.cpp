#include "app/KavoroApp.h"

#include "app/ContentView.h"
#include "platform/Bundle.h"
#include "platform/SingleInstance.h"
#include "services/AuthService.h"
#include "services/KeychainService.h"
#include "services/RunningApp.h"
#include "services/SessionHandOver.h"
#include "services/StoredKeys.h"
#include "services/UpdateCheckService.h"
#include "ui/Theme.h"
#include "utilities/FireAndForget.h"
#include "views/UpdatePromptView.h"
#include "views/auth/LoginView.h"
#include "views/components/AlertBox.h"
#include "views/web/WebEngineModule.h"

#include <QApplication>
#include <QFileOpenEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <unistd.h>

#include <algorithm>
#include <utility>

namespace kavoro {

KavoroApp::KavoroApp(AuthService& authService, const Bundle& bundle, QObject* parent,
                     UpdateCheckService* updater)
    : QObject(parent), m_authService(authService), m_bundle(bundle), m_window(new QWidget),
      m_updater(updater ? *updater : UpdateCheckService::shared()) {
    m_window->setObjectName(QStringLiteral("mainWindow"));
    m_window->setWindowTitle(QStringLiteral("Kavoro"));
    m_window->setMinimumSize(minimumWidth, minimumHeight);
    m_window->resize(1000, 680);
    auto* layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    connect(&m_authService, &AuthService::isLoggedInChanged, this, &KavoroApp::showContent);
    connect(&m_authService, &AuthService::activationRequested, this, &KavoroApp::activate);
    connect(&m_authService, &AuthService::signInFailed, this, &KavoroApp::showSessionAlert);
    connect(&m_authService, &AuthService::signOutIncomplete, this, &KavoroApp::showSessionAlert);
    qApp->installEventFilter(this);
    QPointer<QWidget> window(m_window);
    m_updater.setAlertPresenter(
        [window](const QString& displayText) { UpdatePromptView::showUpdateFailure(displayText, window); });
    showContent();
}

KavoroApp::~KavoroApp() {
    delete m_window;
}

void KavoroApp::showContent() {
    const bool signedIn = m_authService.isLoggedIn();
    if (m_content && m_contentIsMainView == signedIn)
        return;
    // A sign-in on the sign-in page: the main view comes in a fresh process, if it can.
    if (signedIn && m_content && handOverSignIn())
        return;
    if (m_content) {
        // The old page may be in the middle of its own call (the sign-in page's hand-back).
        m_content->hide();
        m_content->deleteLater();
    }
    m_contentIsMainView = signedIn;
    if (signedIn)
        m_content = new ContentView(m_authService, m_bundle, m_window, &m_updater);
    else
        m_content = new LoginView(m_authService, m_window);
    m_window->layout()->addWidget(m_content);
    m_content->show();
    focusContent();
    // Each new window content brings a silent update check.
    checkForUpdates();
}

void KavoroApp::setSessionHandOver(SessionHandOver* handOver) {
    if (m_handOver)
        disconnect(m_handOver, nullptr, this, nullptr);
    m_handOver = handOver;
    if (!handOver)
        return;
    connect(handOver, &SessionHandOver::succeeded, this, [this] {
        // The successor's window is up at the same place: this one goes without a gap.
        m_window->hide();
        emit exitRequested();
    });
    connect(handOver, &SessionHandOver::failed, this, [this] {
        // Here, then; a later sign-in tries the hand-over again.
        m_handOverFailed = true;
        showContent();
        m_handOverFailed = false;
    });
}

bool KavoroApp::handOverSignIn() {
    // Only what the web engine leaves behind is worth a fresh process.
    if (!m_handOver || m_handOverFailed || !WebEngineModule::hasLoaded())
        return false;
    if (m_handOver->isUnderWay())
        return true;
    return m_handOver->begin({windowPlacement().toArgument()});
}

WindowPlacement KavoroApp::windowPlacement() const {
    WindowPlacement placement;
    const bool filling = m_window->isMaximized() || m_window->isFullScreen();
    placement.geometry = filling ? m_window->normalGeometry() : m_window->geometry();
    placement.maximized = m_window->isMaximized();
    placement.fullScreen = m_window->isFullScreen();
    return placement;
}

void KavoroApp::showAsSuccessor(SingleInstance& instance, const std::optional<WindowPlacement>& placement) {
    m_predecessor = &instance;
    if (placement)
        m_window->setGeometry(placement->geometry);
    if (placement && placement->fullScreen)
        m_window->showFullScreen();
    else if (placement && placement->maximized)
        m_window->showMaximized();
    else
        m_window->show();
    m_awaitingFirstFrame = true;
}

void KavoroApp::takeOver() {
    SingleInstance& instance = *std::exchange(m_predecessor, nullptr);
    if (instance.takeOver() == SingleInstance::TakeOver::Refused) {
        // The running app gave up waiting and shows its own main view.
        m_window->hide();
        emit exitRequested();
        return;
    }
    instance.listen();
    activate();
}

void KavoroApp::focusContent() {
    // The focus went with the old content; without this the keyboard and the screen reader
    // are nowhere until the user presses Tab. A focus elsewhere (another window) stays there.
    const QWidget* focused = QApplication::focusWidget();
    if (focused && (focused->window() != m_window || m_content->isAncestorOf(focused)))
        return;
    for (QWidget* w = m_content->nextInFocusChain(); w && w != m_content; w = w->nextInFocusChain())
        if (m_content->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(m_window) &&
            w->isEnabled()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
}

void KavoroApp::checkForUpdates() {
    fireAndForget([](QPointer<KavoroApp> self, UpdateCheckService* updater) -> QCoro::Task<void> {
        const std::optional<AppVersionInfo> found = co_await updater->checkForUpdates();
        if (self && found)
            self->presentUpdate(*found);
    }(QPointer<KavoroApp>(this), &m_updater));
}

void KavoroApp::presentUpdate(const AppVersionInfo& version) {
    UpdatePromptView* sheet = UpdatePromptView::present(version, m_updater, m_window);
    if (!sheet)
        return;
    m_availableUpdate = version;
    // Closing the sheet, however, forgets the offer until the next check.
    connect(sheet, &QDialog::finished, this, [this] { m_availableUpdate.reset(); });
}

void KavoroApp::showSessionAlert(const QString& title, const QString& message, const QString& detail) {
    if (m_sessionAlert)
        m_sessionAlert->close();
    // The window first: an alert shown before it is raised would end up behind it.
    activate();
    auto* box = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::Ok, m_window);
    box->setObjectName(QStringLiteral("sessionAlert"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(detail);
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    AlertBox::keepLinesWhole(box);
    box->button(QMessageBox::Ok)->setText(QStringLiteral("好"));
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    m_sessionAlert = box;
    box->open();
    box->raise();
    box->activateWindow();
}

void KavoroApp::openURL(const QUrl& url) {
    m_authService.handleCallback(url);
}

void KavoroApp::openArguments(const QStringList& arguments) {
    for (const QString& argument : arguments) {
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            openURL(url);
    }
    activate();
}

void KavoroApp::activate() {
    if (m_window->isMinimized())
        m_window->showNormal();
    m_window->show();
    m_window->raise();
    // Without a window manager nothing keeps the window's sheets and alerts above it once it
    // is raised: raise them again, each above the window it belongs to, and give the keyboard
    // to the topmost.
    QList<std::pair<int, QWidget*>> above;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == m_window || !top->isVisible())
            continue;
        int depth = 0;
        QWidget* owner = top;
        while (owner && owner != m_window) {
            owner = owner->parentWidget() ? owner->parentWidget()->window() : nullptr;
            ++depth;
        }
        if (owner)
            above.append({depth, top});
    }
    std::stable_sort(above.begin(), above.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QWidget* front = m_window;
    for (const auto& [depth, top] : above) {
        top->raise();
        front = top;
    }
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        front = modal;
    front->activateWindow();
}

bool KavoroApp::eventFilter(QObject* watched, QEvent* event) {
    // The successor's first frame: the expose is painted while it is handled, so the take-over
    // follows it as the next task.
    if (m_awaitingFirstFrame && event->type() == QEvent::Expose && watched == m_window->windowHandle() &&
        m_window->windowHandle()->isExposed()) {
        m_awaitingFirstFrame = false;
        QTimer::singleShot(0, this, &KavoroApp::takeOver);
    }
    // URLs the desktop hands to a running app (macOS delivers them as open events).
    if (watched == qApp && event->type() == QEvent::FileOpen) {
        const QUrl url = static_cast<QFileOpenEvent*>(event)->url();
        if (!url.isLocalFile())
            openURL(url);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void KavoroApp::prepareProcess() {
    // Chromium's sandbox cannot run as root; ordinary users keep it.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Nothing of the web engine here: it is loaded, with OpenGL, when a web page is first shown.
}

int KavoroApp::run(int argc, char** argv) {
    prepareProcess();
    // The session restore reads these before the window can show: read them meanwhile.
    KeychainService::shared().prefetch(
        {keys::Keychain::sessionToken, keys::Keychain::userId, keys::Keychain::displayName});
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavoro"));
    QApplication::setOrganizationName(QStringLiteral("Kavoro"));
    QApplication::setDesktopFileName(QStringLiteral("kavoro"));

    QStringList arguments = QApplication::arguments().mid(1);
    bool successor = arguments.contains(SessionHandOver::successorOption);
    const std::optional<WindowPlacement> placement = WindowPlacement::fromArguments(arguments);
    arguments.erase(std::remove_if(arguments.begin(), arguments.end(),
                                   [](const QString& a) { return a.startsWith(QLatin1Char('-')); }),
                    arguments.end());

    const QString socketPath = qEnvironmentVariableIsSet("KAVORO_INSTANCE_SOCKET")
                                   ? qEnvironmentVariable("KAVORO_INSTANCE_SOCKET")
                                   : SingleInstance::defaultSocketPath();
    SingleInstance instance(socketPath);
    if (successor) {
        // Nothing to take over with when the stored session did not restore here: the
        // running app then shows its main view itself.
        if (!AuthService::shared().isLoggedIn()) {
            if (instance.declineTakeOver())
                return 0;
            successor = false; // the running app is gone: this one runs as any start
            instance.listen();
        }
    } else {
        if (instance.forward(arguments))
            return 0;
        instance.listen(); // without it the app still runs, only alone
    }

    Theme::apply();
    KavoroApp kavoro(AuthService::shared(), Bundle::main());
    SessionHandOver handOver(instance, RunningApp::current());
    kavoro.setSessionHandOver(&handOver);
    connect(&kavoro, &KavoroApp::exitRequested, &app, [] { QCoreApplication::exit(0); });
    connect(&instance, &SingleInstance::messageReceived, &kavoro, &KavoroApp::openArguments);
    if (successor)
        kavoro.showAsSuccessor(instance, placement);
    else
        kavoro.window()->show();
    QMetaObject::invokeMethod(
        &kavoro, [&kavoro, arguments] { kavoro.openArguments(arguments); }, Qt::QueuedConnection);
    return app.exec();
}

} // namespace kavoro
