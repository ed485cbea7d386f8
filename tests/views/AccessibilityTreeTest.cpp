// Every page and alert as a screen reader and a keyboard reach it: one row per page state.
// A new page is one row of the table below.
#include "app/ContentView.h"

#include "app/KavoroApp.h"
#include "platform/Bundle.h"
#include "services/TokenAPIService.h"
#include "services/UpdateCheckService.h"
#include "support/AccessibilityWalker.h"
#include "support/OpenClawStandIn.h"
#include "support/RefusingSecretStore.h"
#include "support/TestLibrary.h"
#include "support/UiTestSupport.h"
#include "ui/Symbols.h"
#include "viewmodels/SoftwareListHarness.h"
#include "viewmodels/TokenHarness.h"
#include "viewmodels/UpdatePromptViewModel.h"
#include "views/UpdatePromptView.h"
#include "views/auth/LoginView.h"
#include "views/auth/WebAuthView.h"
#include "views/components/AlertBox.h"
#include "views/dashboard/DashboardView.h"
#include "views/software/QQBotConnectView.h"
#include "views/software/QQBotWebView.h"
#include "views/software/SoftwareDetailView.h"
#include "views/software/SoftwareListView.h"
#include "views/software/TerminalOutputView.h"
#include "views/software/WeChatConnectView.h"
#include "views/token/ChangePasswordView.h"
#include "views/token/PackageCard.h"
#include "views/token/TokenOverviewView.h"
#include "views/token/TokenPurchaseView.h"
#include "views/token/WeChatPayQRView.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

#include <functional>

namespace kavoro {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;
using Alert = SoftwareDetailView::Alert;

// The app on a keychain that keeps nothing: a sign-in ends in the "cannot be saved" alert.
struct RefusedSignIn {
    // Each member is declared after the ones it is built from, keychain after refusing and app
    // after auth and bundle. Destruction runs the other way round, so the app goes before the
    // service and the stores it was given.
    test::RefusingSecretStore refusing;
    KeychainService keychain{test::uniqueKeychainService(), refusing};
    test::TemporarySettings settings;
    test::TemporaryHome home;
    test::TemporaryHome bundleDir;
    Bundle bundle{bundleDir.filePath(QStringLiteral("Kavoro.app"))};
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<KavoroApp> app;

    // Runs a whole sign-in within the constructor: the window is shown, a login is begun and its
    // callback is delivered. When the constructor returns, the session alert can be asked of the
    // app.
    RefusedSignIn() {
        AuthService::Environment env;
        env.keychain = &keychain;
        env.defaults = &settings.settings();
        env.accountOrigin = test::DevServiceProcess::shared().origin();
        env.loginOrigin = env.accountOrigin;
        env.homeDirectory = home.path();
        // A command that does nothing and reports success takes the place of pkill, so a test run
        // ends no process of the machine through this path.
        env.pkillPath = QStringLiteral("/bin/true");
        auth = std::make_unique<AuthService>(env);
        app = std::make_unique<KavoroApp>(*auth, bundle);
        app->window()->show();
        // The returned URL is not needed, only its side effect: a login in progress leaves its
        // oauth_state in the settings. The callback below has to carry that same value, so this
        // call must come before the read.
        auth->makeLoginURL();
        const QString state = settings->value(QStringLiteral("oauth_state")).toString();
        app->openArguments({QStringLiteral("x-kavoro://auth?token=t1&user_id=u1&state=") + state});
    }
};

// Everything one row needs; what a row does not use stays empty.
struct Scene {
    // The order of the members carries their lifetimes: sheetShell comes after openclaw, tokens
    // after api, and windows after every service a view may use. A new member belongs below
    // whatever it refers to.
    std::unique_ptr<test::AuthTestEnvironment> auth;
    std::unique_ptr<test::TemporaryHome> bundleDir;
    std::unique_ptr<Bundle> bundle;
    std::unique_ptr<test::SoftwareListHarness> software;
    std::shared_ptr<SoftwareListViewModel> vm;
    std::unique_ptr<test::TemporaryHome> sheetHome;
    std::unique_ptr<test::OpenClawStandIn> openclaw;
    std::unique_ptr<ShellService> sheetShell;
    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<test::TokenHarness> token;
    std::shared_ptr<TokenViewModel> tokenVm;
    std::unique_ptr<test::TemporaryHome> updateHome;
    std::unique_ptr<UpdateCheckService> updater;
    std::unique_ptr<RefusedSignIn> refusedSignIn;
    std::unique_ptr<APIService> api;
    std::unique_ptr<TokenAPIService> tokens;
    std::shared_ptr<DashboardViewModel> dashboardVm;
    std::vector<std::unique_ptr<QWidget>> windows; // destroyed first
    // The sheets' controllers: a running connection keeps one, and its shell, busy.
    std::vector<std::weak_ptr<void>> sheetModels;

    // Takes the scene apart from the outside in: message boxes, then windows, then running
    // commands, then the view models. The services are members and are destroyed only after this
    // body, so each wait here runs while they still exist.
    ~Scene() {
        // The boxes are looked up among all top-level widgets because the scene does not hold them
        // itself: the alert of a refused sign-in, for one, comes from the app in RefusedSignIn.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w))
                box->close();
        windows.clear();
        // A login that waits for its scan ends only when stopped.
        if (sheetShell)
            test::await(sheetShell->cancelCurrentProcess());
        // The weak_ptr<void> lets controllers of different sheet types share one list without
        // being kept alive by it. The windows are already gone here, so what still holds a
        // controller is work in progress, which gets up to 20 seconds to end.
        for (const std::weak_ptr<void>& model : sheetModels)
            waitUntil([&] { return model.expired(); }, 20s);
        // A command still running (the progress scene's) would outlive the services it reports to.
        if (vm && vm->isOperating() && vm->selectedSoftware())
            test::await(vm->cancelInstall(vm->selectedSoftware()));
        // The scene holds just one of the references to the view model; a pending callback may
        // hold another. The weak pointer expires with the last of them. In a scene that never set
        // vm it is expired from the start, so there is nothing to wait for. The dashboard and
        // token models below follow the same pattern.
        std::weak_ptr<SoftwareListViewModel> weak = vm;
        vm.reset();
        waitUntil([&] { return weak.expired(); }, 20s);
        std::weak_ptr<DashboardViewModel> weakDashboard = dashboardVm;
        dashboardVm.reset();
        waitUntil([&] { return weakDashboard.expired(); }, 20s);
        std::weak_ptr<TokenViewModel> weakToken = tokenVm;
        tokenVm.reset();
        waitUntil([&] { return weakToken.expired(); }, 20s);
    }

    // Takes ownership of the widget and gives back a typed raw pointer, which stays valid until
    // the destructor clears windows. A row may therefore go on using it, but must not delete it.
    template <class W> W* show(std::unique_ptr<W> widget, QSize size) {
        W* w = widget.get();
        w->resize(size);
        w->show();
        // Keyboard focus exists only in the active window, and a test run cannot count on a window
        // manager to activate it.
        QApplication::setActiveWindow(w);
        windows.push_back(std::move(widget));
        return w;
    }

    // Creates the environment on first use and returns the same one afterwards, so a row that
    // called this can reach the same service later through auth, as the success overlay row does.
    test::AuthTestEnvironment& signedOut() {
        if (!auth)
            auth = std::make_unique<test::AuthTestEnvironment>();
        return *auth;
    }

    // Signs in without a login page by handing the callback straight to the AuthService, and only
    // then builds the main window and selects the page. Selection goes through the view itself, so
    // the page is the one a user would get.
    ContentView* mainWindow(NavigationItem item) {
        test::AuthTestEnvironment& env = signedOut();
        env.auth->handleCallback(env.handBack(QStringLiteral("user-1"), QStringLiteral("张三")));
        bundleDir = std::make_unique<test::TemporaryHome>();
        bundle = std::make_unique<Bundle>(bundleDir->filePath(QStringLiteral("Kavoro.app")));
        auto* view = show(std::make_unique<ContentView>(*env.auth, *bundle), QSize(1100, 720));
        view->select(item);
        return view;
    }

    // Five entries, one for each course a detail page can take: a plain success, a long download,
    // a failed command and the two agents. SoftwarePageWithSelection waits for exactly five rows,
    // so a new entry here changes that number too.
    static QList<SoftwareCatalogEntry> catalog() {
        // The commands are harmless shell lines: "true" succeeds at once and touches nothing. An
        // entry without a config argument gets an empty configCommand.
        auto entry = [](const char* id, const char* name, const char* install = "true",
                        const char* config = "") {
            SoftwareCatalogEntry e = test::catalogEntry(QString::fromLatin1(id), QString::fromUtf8(name));
            e.installCommand = QString::fromUtf8(install);
            e.uninstallCommand = QStringLiteral("true");
            e.configCommand = QString::fromUtf8(config);
            e.homepageURL = QStringLiteral("https://example.com/") + e.id;
            return e;
        };
        // The downloading entry imitates the progress meter of curl: printf prints %% as a single
        // %, and the figures, 45 percent of 100M, end in a carriage return instead of a new line.
        // The sleep then keeps the command alive, so the page stays in mid-installation until the
        // destructor cancels it.
        return {
            entry("demo-tool", "Demo Tool", "true", "true"),
            entry(
                "downloading", "Downloading Tool",
                "printf '  %% Total    %% Received %% Xferd  Average Speed   Time    Time     Time  "
                "Current\\n';"
                "printf ' 45  100M   45 45.0M    0     0  10.0M      0  0:00:10  0:00:04  0:00:06 10.0M\\r';"
                "sleep 60"),
            entry("failing", "Failing Tool", "echo 下载失败; exit 3"),
            entry("openclaw", "OpenClaw", "true", "echo configured"),
            entry("hermes", "Hermes Agent", "true", "echo configured"),
        };
    }

    // The detail page of one catalog item in `status`, on a loaded controller.
    SoftwareDetailView* detail(const QString& id, SoftwareStatus status, bool configured = false) {
        software = std::make_unique<test::SoftwareListHarness>();
        vm = software->make();
        software->load(*vm, catalog());
        if (configured) {
            // Both agents get their file, whichever id is shown. The catalog was loaded before the
            // files existed, so the configuration has to be checked again afterwards.
            software->home.write(QStringLiteral(".openclaw/openclaw.json"), "{}");
            software->home.write(QStringLiteral(".hermes/config.yaml"), "model: x\n");
            vm->checkConfigStatus();
        }
        AISoftwarePtr item = software->item(id);
        // EXPECT_TRUE because ASSERT_TRUE returns without a value and so compiles only in a
        // function returning void. The streamed id tells which entry was not found.
        EXPECT_TRUE(item) << qPrintable(id);
        // The status is set on the item directly, so a page can show a running program without one
        // being started. It is set before the view is built, which then starts out in that state.
        item->setStatus(status);
        vm->setSelectedSoftware(item);
        auto view = std::make_unique<SoftwareDetailView>(item, vm);
        // The spy is attached before the page is shown, so a refresh signalled during show() is
        // counted as well. Otherwise the wait below could miss it and run out its 20 seconds.
        QSignalSpy refreshed(view.get(), &SoftwareDetailView::agentStateRefreshed);
        SoftwareDetailView* shown = show(std::move(view), QSize(860, 900));
        if (SoftwareActionPlan::isAgent(id)) {
            EXPECT_TRUE(waitUntil([&] { return refreshed.count() > 0; }, 20s));
        }
        return shown;
    }

    // A detail page whose button `button` raised `alert`.
    void alert(const QString& id, bool configured, const char* button, Alert alert,
               std::function<void(SoftwareListViewModel&)> prepare = {}) {
        SoftwareDetailView* view = detail(id, SoftwareStatus::installed, configured);
        // Runs after detail() has seen the agent state refreshed, so a flag set here is not
        // overwritten by that first refresh, and before the press that depends on it.
        if (prepare)
            prepare(*vm);
        view->press(QString::fromLatin1(button));
        ASSERT_TRUE(waitUntil([&] { return view->isAlertShown(alert); }));
        // Return, Escape and Tab go to the active window, so the box has to be active in place of
        // the page beneath it.
        QApplication::setActiveWindow(view->alertBox(alert));
    }

    QQBotConnectView* qqSheet() {
        sheetHome = std::make_unique<test::TemporaryHome>();
        openclaw = std::make_unique<test::OpenClawStandIn>(*sheetHome);
        sheetShell = openclaw->makeShell();
        // A profile made without a storage name is off the record, so no cookie or login passes
        // from one row to the next. Qt wants a profile to outlive its pages; the windows are
        // cleared first, so it does.
        profile = std::make_unique<QWebEngineProfile>();
        QQBotConnectView::Options options;
        options.url =
            QUrl(test::DevServiceProcess::instance().origin() + QStringLiteral("/qqbot/openclaw/index.html"));
        options.shell = sheetShell.get();
        options.profile = profile.get();
        auto* sheet = show(std::make_unique<QQBotConnectView>(QString(), options), QSize(800, 600));
        // Noted so that the destructor can wait for the controller, which a running connection
        // keeps alive beyond the sheet.
        sheetModels.push_back(sheet->model()->weak_from_this());
        QSignalSpy loaded(sheet->webView()->page(), &QWebEnginePage::loadFinished);
        EXPECT_TRUE(waitUntil([&] { return loaded.count() >= 1; }, 20s));
        return sheet;
    }
    void qqCredentialsAlert(QQBotConnectView* sheet) {
        // The click happens inside the web page, so the alert has to come from the sheet noticing
        // what the page reveals, as it would for a user.
        test::evaluate(sheet->webView()->page(),
                       QStringLiteral("document.getElementById('reveal-text').click();"));
        // connectAlert() can be null until the alert is raised, so the pointer is tested before
        // its visibility.
        ASSERT_TRUE(waitUntil([&] { return sheet->connectAlert() && sheet->connectAlert()->isVisible(); }));
    }

    // The token page on the dev service, loaded, on tab `tab`.
    TokenOverviewView* tokenPage(int tab) {
        token = std::make_unique<test::TokenHarness>();
        // The wait below counts on the five packages of the dev service, so replies left by an
        // earlier test must not be in force.
        token->dev.reset();
        auto* view = show(std::make_unique<TokenOverviewView>(token->makeViewModel(), token->keychain,
                                                              QStringLiteral("http://127.0.0.1:9/v1")),
                          QSize(900, 1000));
        // The view creates the access to its model; this extra reference lets the destructor watch
        // the model expire after the view is gone.
        tokenVm = view->viewModel();
        // isLoading() alone cannot tell a finished load from one that has not begun, so the
        // packages have to be there as well.
        EXPECT_TRUE(waitUntil([&] { return tokenVm->packages().size() == 5 && !tokenVm->isLoading(); }));
        // Tab 0, the purchase tab, is the one the page opens with and needs no click; 1 is the
        // history and 2 the API tab. The others are reached by a real click on their button.
        if (tab > 0)
            QTest::mouseClick(view->tabButtons().at(tab), Qt::LeftButton);
        return view;
    }
    // The purchase tab with a package chosen and its confirmation open.
    TokenPurchaseView* tokenPurchaseConfirmation() {
        TokenOverviewView* view = tokenPage(0);
        auto* tab = qobject_cast<TokenPurchaseView*>(view->tabContent());
        EXPECT_TRUE(tab);
        QTest::mouseClick(tab->cards().first(), Qt::LeftButton);
        QTest::mouseClick(tab->findChild<QPushButton*>(QStringLiteral("confirmButton")), Qt::LeftButton);
        // There is no wait: the confirmation has to exist as soon as the click returns.
        // EXPECT_TRUE does not stop the caller, so a row that goes on to use the alert checks it
        // again.
        EXPECT_TRUE(tab->confirmAlert());
        return tab;
    }

    // The dashboard with programs in the status store and the token figures of the dev service.
    DashboardView* dashboard() {
        software = std::make_unique<test::SoftwareListHarness>();
        // Must come before the view is built: the wait below takes any request for the weekly
        // usage as this page's own, so one logged by an earlier test would end it too soon.
        software->dev.reset();
        tokens = std::make_unique<TokenAPIService>(software->api);
        // One program in each of three states, so the page has running, installed and not
        // installed entries to tell apart. The id serves as the name too.
        for (auto [id, status] :
             {std::pair{"ollama", SoftwareStatus::running}, std::pair{"crewai", SoftwareStatus::installed},
              std::pair{"openclaw", SoftwareStatus::notInstalled}}) {
            test::addItem(*software->library, QString::fromLatin1(id), QString::fromLatin1(id), status,
                          QStringLiteral("cpu"));
        }
        auto* view = show(
            std::make_unique<DashboardView>(DashboardViewModel::Services{*tokens, *software->library, false}),
            QSize(900, 760));
        dashboardVm = view->viewModel();
        // This waits for the request to reach the service, not for the answer to be shown; the
        // answer gets its time from the spin in the test body.
        EXPECT_TRUE(waitUntil(
            [&] { return !software->dev.requests(QStringLiteral("/api/v1/token/usage/weekly")).isEmpty(); }));
        return view;
    }

    // The password sheet over a signed-in session, window-modal on a window of its own.
    ChangePasswordView* passwordSheet() {
        // The session has to exist first, because the APIService below works on the same keychain
        // the sign-in used.
        test::AuthTestEnvironment& env = signedOut();
        env.auth->handleCallback(env.handBack(QStringLiteral("user-1"), QStringLiteral("张三")));
        api = std::make_unique<APIService>(env.service.origin() + QStringLiteral("/api/v1"), env.keychain);
        tokens = std::make_unique<TokenAPIService>(*api);
        QWidget* window = show(std::make_unique<QWidget>(), QSize(700, 500));
        // The window is the Qt parent and deletes the sheet, so it must not go into windows as
        // well; two owners would delete it twice.
        auto* sheet = new ChangePasswordView(*tokens, window);
        // open() shows the sheet window-modal and returns at once, where exec() would hold the row
        // in an event loop of its own.
        sheet->open();
        QApplication::setActiveWindow(sheet);
        return sheet;
    }

    WeChatConnectView* weChatSheet(test::OpenClawStandIn::LoginMode mode) {
        sheetHome = std::make_unique<test::TemporaryHome>();
        openclaw = std::make_unique<test::OpenClawStandIn>(*sheetHome);
        // The mode has to be set before the sheet is shown: the rows press nothing and merely wait
        // for the model to run or fail, so the sheet starts the login by itself.
        openclaw->setLoginMode(mode);
        sheetShell = openclaw->makeShell();
        WeChatConnectView::Options options;
        options.shell = sheetShell.get();
        options.accountOrigin = test::DevServiceProcess::instance().origin();
        auto* sheet = show(std::make_unique<WeChatConnectView>(QString(), options), QSize(700, 560));
        sheetModels.push_back(sheet->model()->weak_from_this());
        return sheet;
    }

    // The update sheet for an offer whose package the dev service sends very slowly.
    UpdatePromptView* updateSheet(bool mandatory) {
        updateHome = std::make_unique<test::TemporaryHome>();
        UpdateCheckService::Environment env;
        env.updateOrigin = test::DevServiceProcess::instance().origin();
        env.cacheDirectory = updateHome->filePath(QStringLiteral("cache"));
        env.temporaryDirectory = updateHome->path();
        updater = std::make_unique<UpdateCheckService>(env);
        test::DevServiceProcess::Reply slow;
        slow.path = QStringLiteral("/slow/update.zip");
        slow.body = QByteArray(4000, 'z');
        slow.trickleMs = 50;
        // The slow reply is in place before the sheet exists. It keeps a started download from
        // finishing while the page is being walked.
        test::DevServiceProcess::instance().setReply(slow);
        AppVersionInfo version;
        version.version = QStringLiteral("2.1.0");
        version.buildNumber = 210;
        version.releaseNotes = QStringLiteral("修复若干问题");
        version.downloadURL = slow.path;
        // The size is only what the offer claims, and is unrelated to the 4000 bytes served. The
        // sheet can show it as 52.4 MB.
        version.fileSize = 52'400'000;
        version.isMandatory = mandatory;
        return show(std::make_unique<UpdatePromptView>(version, *updater), QSize(500, 500));
    }
};

// The name becomes part of the test name and of the screenshot's file name. GoogleTest accepts
// only letters, digits and underscores there and refuses duplicates, so each row needs a plain
// name of its own.
struct PageCase {
    const char* name;
    // Brings the scene to the state to be walked and leaves it there. Whatever it opens must be
    // held by the scene, since local objects are gone by the time the walk begins.
    std::function<void(Scene&)> build;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PageCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const PageCase& page, std::ostream* out) {
    *out << page.name;
}

// The table holds functions, not widgets: it is filled during static initialization, when there is
// no QApplication yet, and a widget cannot be created without one.
const PageCase pages[] = {
    {"SignInWelcome",
     [](Scene& s) { s.show(std::make_unique<LoginView>(*s.signedOut().auth), QSize(900, 640)); }},
    {"SignInWebLogin",
     [](Scene& s) {
         auto* view = s.show(std::make_unique<LoginView>(*s.signedOut().auth), QSize(900, 640));
         view->openWebLogin();
         QSignalSpy loaded(view->webAuthView()->page(), &QWebEnginePage::loadFinished);
         // The login page loads asynchronously, and a walk before that would look at an empty web
         // view.
         ASSERT_TRUE(waitUntil([&] { return loaded.count() > 0; }, 20s));
     }},
    {"SignInSuccessOverlay",
     [](Scene& s) {
         auto* view = s.show(std::make_unique<LoginView>(*s.signedOut().auth), QSize(900, 640));
         view->openWebLogin();
         QSignalSpy loaded(view->webAuthView()->page(), &QWebEnginePage::loadFinished);
         ASSERT_TRUE(waitUntil([&] { return loaded.count() > 0; }, 20s));
         // A callback page that takes its time keeps the overlay up.
         s.auth->service.setReply(
             {.path = QStringLiteral("/auth/callback"), .body = "<p>x</p>", .delayMs = 8000});
         // runJavaScript returns at once, so the overlay has to be waited for. The path is
         // relative to the login page, which leads it to the delayed reply set above. Its 8000 ms
         // far outlast the 300 ms the test body lets pass before the walk.
         view->webAuthView()->page()->runJavaScript(QStringLiteral("location.assign('/auth/callback?x=1')"));
         ASSERT_TRUE(waitUntil([&] { return view->isLoginCompleting(); }, 20s));
     }},
    {"SignInFailedAlert",
     [](Scene& s) {
         s.refusedSignIn = std::make_unique<RefusedSignIn>();
         // The alert has to exist once RefusedSignIn is constructed, but it may become visible
         // only when events are processed; hence a check of the pointer first and a wait second.
         QMessageBox* alert = s.refusedSignIn->app->sessionAlert();
         ASSERT_TRUE(alert);
         ASSERT_TRUE(waitUntil([&] { return alert->isVisible(); }));
     }},
    {"MainDashboard", [](Scene& s) { s.mainWindow(NavigationItem::dashboard); }},
    {"MainSoftware",
     [](Scene& s) {
         ContentView* view = s.mainWindow(NavigationItem::software);
         auto* page = qobject_cast<SoftwareListView*>(view->currentPage());
         ASSERT_TRUE(page);
         // The rows arrive after the page is shown. Without this wait an empty list could pass,
         // with none of its rows looked at.
         ASSERT_TRUE(waitUntil([&] { return !page->rowIds().isEmpty(); }, 20s));
     }},
    {"MainToken", [](Scene& s) { s.mainWindow(NavigationItem::token); }},
    {"MainUserMenu",
     [](Scene& s) {
         ContentView* view = s.mainWindow(NavigationItem::dashboard);
         // This relies on the button opening its menu without QMenu::exec(), which would keep
         // click() from returning while the menu is up.
         view->findChild<QPushButton*>(QStringLiteral("userMenuButton"))->click();
         auto* menu = view->findChild<QMenu*>(QStringLiteral("userMenu"));
         ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
     }},
    {"TokenPurchaseTab",
     [](Scene& s) {
         auto* tab = qobject_cast<TokenPurchaseView*>(s.tokenPage(0)->tabContent());
         ASSERT_TRUE(tab);
         QTest::mouseClick(tab->cards().first(), Qt::LeftButton);
     }},
    {"TokenHistoryTab", [](Scene& s) { s.tokenPage(1); }},
    {"TokenApiTab", [](Scene& s) { s.tokenPage(2); }},
    {"TokenPurchaseConfirmation", [](Scene& s) { s.tokenPurchaseConfirmation(); }},
    {"TokenPaymentSheet",
     [](Scene& s) {
         TokenPurchaseView* tab = s.tokenPurchaseConfirmation();
         // The helper reports a missing alert but still returns, so the pointer is checked again
         // before it is used.
         ASSERT_TRUE(tab->confirmAlert());
         QTest::mouseClick(tab->confirmAlert()->findChild<QPushButton*>(QStringLiteral("payButton")),
                           Qt::LeftButton);
         ASSERT_TRUE(waitUntil([&] { return tab->paymentSheet() != nullptr; }));
     }},
    {"DashboardWithPrograms", [](Scene& s) { s.dashboard(); }},
    {"PasswordSheet", [](Scene& s) { s.passwordSheet(); }},
    {"PasswordSheetRefused",
     [](Scene& s) {
         ChangePasswordView* sheet = s.passwordSheet();
         // The two new passwords agree and only the old one is wrong, so the refusal has to come
         // from the service and not from a comparison of the fields.
         for (auto [field, text] : {std::pair{sheet->oldPasswordField(), "not-the-password"},
                                    std::pair{sheet->newPasswordField(), "new-secret"},
                                    std::pair{sheet->confirmPasswordField(), "new-secret"}})
             QTest::keyClicks(field, QString::fromLatin1(text));
         QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
         // Not loading is also true before the request starts, so the visible error is what proves
         // that the answer has come.
         ASSERT_TRUE(waitUntil([&] { return !sheet->isLoading() && sheet->errorLabel()->isVisible(); }));
     }},
    {"NoUpdateAlert",
     [](Scene& s) {
         // Whatever the shared updater's service answers here, a check that finds nothing says so.
         ContentView* view = s.mainWindow(NavigationItem::dashboard);
         view->checkForUpdates();
         ASSERT_TRUE(
             waitUntil([&] { return view->noUpdateAlert() && view->noUpdateAlert()->isVisible(); }, 20s));
     }},
    {"UpdateFailureAlert",
     [](Scene& s) {
         QWidget* window = s.show(std::make_unique<QWidget>(), QSize(600, 400));
         UpdatePromptView::showUpdateFailure(QStringLiteral("下载失败：网络连接已断开"), window);
     }},
    {"SoftwarePageWithSelection",
     [](Scene& s) {
         s.software = std::make_unique<test::SoftwareListHarness>();
         // The page loads its catalog without being asked, so the entries must be served before it
         // is built.
         s.software->serveCatalog(Scene::catalog());
         auto* page = s.show(std::make_unique<SoftwareListView>(s.software->services()), QSize(960, 720));
         ASSERT_TRUE(waitUntil([&] { return page->rowIds().size() == 5; }, 20s));
         page->selectId(QStringLiteral("demo-tool"));
         // Handing the model to the scene makes the destructor wait for it, as it does for the
         // detail pages.
         s.vm = page->viewModel();
     }},
    {"SoftwarePageAccountSwitched",
     [](Scene& s) {
         s.software = std::make_unique<test::SoftwareListHarness>();
         s.software->serveCatalog(Scene::catalog());
         // Set before the page is built, since nothing else in this row prompts the alert: the
         // page has to find the flag by itself.
         s.software->defaults->setValue(QStringLiteral("needsReconfigureSoftware"), true);
         auto* page = s.show(std::make_unique<SoftwareListView>(s.software->services()), QSize(960, 720));
         ASSERT_TRUE(waitUntil([&] { return page->userSwitchedAlert() != nullptr; }, 20s));
         s.vm = page->viewModel();
     }},
    {"DetailNotInstalled", [](Scene& s) { s.detail("demo-tool", SoftwareStatus::notInstalled); }},
    {"DetailInstalled", [](Scene& s) { s.detail("demo-tool", SoftwareStatus::installed); }},
    {"DetailRunning", [](Scene& s) { s.detail("demo-tool", SoftwareStatus::running); }},
    {"DetailInstallingWithProgress",
     [](Scene& s) {
         SoftwareDetailView* view = s.detail("downloading", SoftwareStatus::notInstalled);
         view->press(QStringLiteral("installButton"));
         // Progress shows only once the output of the command has been read. The installation is
         // deliberately left running, and the destructor cancels it.
         ASSERT_TRUE(waitUntil([&] { return view->terminal()->isProgressShown(); }, 20s));
     }},
    {"DetailFailedWithError",
     [](Scene& s) {
         SoftwareDetailView* view = s.detail("failing", SoftwareStatus::notInstalled);
         view->press(QStringLiteral("installButton"));
         // Both conditions are needed: the status could turn to error while the operation is still
         // winding down, and the page would then change under the walk.
         ASSERT_TRUE(waitUntil(
             [&] { return view->software()->status() == SoftwareStatus::error && !s.vm->isOperating(); },
             20s));
         ASSERT_TRUE(s.vm->errorMessage());
     }},
    {"DetailOpenClawConfigured", [](Scene& s) { s.detail("openclaw", SoftwareStatus::installed, true); }},
    {"DetailHermesNotInstalled", [](Scene& s) { s.detail("hermes", SoftwareStatus::notInstalled); }},
    {"AlertUninstall", [](Scene& s) { s.alert("demo-tool", false, "uninstallButton", Alert::uninstall); }},
    {"AlertReinstall", [](Scene& s) { s.alert("demo-tool", false, "installedButton", Alert::reinstall); }},
    {"AlertReconfigure", [](Scene& s) { s.alert("openclaw", true, "configureButton", Alert::reconfigure); }},
    {"AlertReconnectQQ",
     [](Scene& s) {
         // Reconnecting presupposes a connection, so the flag is set between the opening of the
         // page and the press of the button.
         s.alert("openclaw", true, "qqButton", Alert::reconnectQQ,
                 [](SoftwareListViewModel& vm) { vm.agents().setQQBotConnected(true); });
     }},
    {"AlertReconnectWeChat",
     [](Scene& s) {
         s.alert("openclaw", true, "weChatButton", Alert::reconnectWeChat,
                 [](SoftwareListViewModel& vm) { vm.agents().setWeChatConnected(true); });
     }},
    {"AlertNoUpgrade", [](Scene& s) { s.alert("demo-tool", false, "upgradeButton", Alert::noUpgrade); }},
    {"AlertHermesNotSupported",
     [](Scene& s) { s.alert("hermes", true, "weChatButton", Alert::hermesNotSupported); }},
    {"AlertDisableApprovals",
     [](Scene& s) { s.alert("openclaw", true, "approvalsButton", Alert::disableApprovals); }},
    {"QQBotSheetPage", [](Scene& s) { s.qqSheet(); }},
    {"QQBotSheetCredentialsAlert", [](Scene& s) { s.qqCredentialsAlert(s.qqSheet()); }},
    {"QQBotSheetConnecting",
     [](Scene& s) {
         QQBotConnectView* sheet = s.qqSheet();
         s.qqCredentialsAlert(sheet);
         // The button is found by its label, so a changed text would leave nothing clicked and
         // show up as a failure of the wait below.
         for (QAbstractButton* b : sheet->connectAlert()->buttons())
             if (b->text() == QStringLiteral("接入"))
                 b->click();
         ASSERT_TRUE(waitUntil([&] { return sheet->model()->showLog(); }));
     }},
    {"UpdateSheetOffer", [](Scene& s) { s.updateSheet(false); }},
    {"UpdateSheetMandatory", [](Scene& s) { s.updateSheet(true); }},
    {"UpdateSheetDownloading",
     [](Scene& s) {
         UpdatePromptView* sheet = s.updateSheet(false);
         sheet->model()->startDownload();
         // Checked without a wait: startDownload() has to set the state before it returns.
         ASSERT_TRUE(sheet->model()->state().isDownloading);
     }},
    {"UpdateSheetDownloadFailedAlert",
     [](Scene& s) {
         UpdatePromptView* sheet = s.updateSheet(false);
         // The signal is emitted from outside, so no download has to fail for real. The row covers
         // the alert alone, not the hash check the text speaks of.
         emit sheet->model()->downloadFailed(QStringLiteral("更新包哈希验证失败，文件可能已损坏"));
         ASSERT_TRUE(waitUntil([&] {
             auto* alert = sheet->findChild<QMessageBox*>(QStringLiteral("downloadFailedAlert"));
             return alert && alert->isVisible();
         }));
     }},
    {"WeChatSheetWaiting",
     [](Scene& s) {
         // The login in this mode does not end by itself, which holds the sheet in its waiting
         // state until the destructor cancels the process.
         WeChatConnectView* sheet = s.weChatSheet(test::OpenClawStandIn::LoginMode::waitForRelease);
         ASSERT_TRUE(waitUntil([&] { return sheet->model()->isRunning(); }, 20s));
     }},
    {"WeChatSheetFailed",
     [](Scene& s) {
         WeChatConnectView* sheet = s.weChatSheet(test::OpenClawStandIn::LoginMode::failure);
         ASSERT_TRUE(waitUntil([&] { return sheet->model()->isFailed(); }, 20s));
     }},
};

// A button that paints its text and nothing of its state, focus included.
class TextOnlyButton : public QAbstractButton {
public:
    TextOnlyButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
        setText(text);
        // Set by hand because QAbstractButton takes its default from the style, which may leave
        // out the Tab key. The walk must be able to focus this button to find that nothing
        // changes.
        setFocusPolicy(Qt::StrongFocus);
    }
    // A bare QAbstractButton has no size hint of its own, and a layout could leave it without room
    // to paint.
    QSize sizeHint() const override { return {80, 24}; }

protected:
    // hasFocus() is never consulted, so the pixels are the same with and without focus.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The walk itself finds each kind of stumbling block, so a page that passes has none.
TEST(AccessibilityWalker, FindsWhatAScreenReaderOrKeyboardUserStumblesOn) {
    // Each row carries a single fault, and problem is a fragment of the message the walker is to
    // give for it.
    const struct {
        const char* name;
        std::function<QWidget*(QWidget* window)> add; // adds the fault to the window
        const char* problem;
    } faults[] = {
        {"button without a name",
         [](QWidget* w) {
             // An icon alone gives a screen reader nothing to say: the button has neither text nor
             // an accessible name.
             auto* b = new QPushButton(w);
             b->setIcon(Symbols::icon(QStringLiteral("gear"), 14, Qt::black));
             return b;
         },
         "a control without a name"},
        {"field without a name", [](QWidget* w) { return new QLineEdit(w); }, "a control without a name"},
        {"glyph read as text",
         [](QWidget* w) { return new QLabel(Symbols::glyph(QStringLiteral("cpu")), w); }, "reads a symbol"},
        {"symbol name as a name",
         [](QWidget* w) {
             // The visible text is fine here, but an accessible name takes precedence over it, so
             // the symbol's identifier is what would be read.
             auto* b = new QPushButton(QStringLiteral("设置"), w);
             b->setAccessibleName(QStringLiteral("gearshape.fill"));
             return b;
         },
         "reads a symbol"},
        {"focus that does not show",
         [](QWidget* w) -> QWidget* { return new TextOnlyButton(QStringLiteral("安装"), w); },
         "keyboard focus does not show"},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // A button without a fault gives the focus a second place to go, and checks in passing
        // that the walker does not complain about a good control.
        layout->addWidget(new QPushButton(QStringLiteral("好"), &window));
        layout->addWidget(f.add(&window));
        window.resize(300, 200);
        window.show();
        QApplication::setActiveWindow(&window);
        const QStringList problems = test::AccessibilityWalker::problems(&window);
        // Exactly one problem: none would mean a missed fault, and more would mean a false alarm
        // about the rest of the window.
        ASSERT_EQ(problems.size(), 1) << qPrintable(problems.join(QLatin1Char('\n')));
        EXPECT_TRUE(problems.first().contains(QLatin1String(f.problem))) << qPrintable(problems.first());
    }

    // A confirmation whose destructive button takes Return and Escape.
    QMessageBox box;
    box.setText(QStringLiteral("确认卸载"));
    box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    // The default button takes Return and the escape button takes Escape. Both are set to the
    // destructive button here, against the reject role that Qt would pick for Escape by itself.
    box.setDefaultButton(box.addButton(QStringLiteral("卸载"), QMessageBox::DestructiveRole));
    box.setEscapeButton(box.defaultButton());
    box.show();
    QApplication::setActiveWindow(&box);
    const QStringList problems = test::AccessibilityWalker::problems(&box);
    // Filtered by message instead of counted in total, so other remarks about this box, such as a
    // broken line, do not disturb the check.
    EXPECT_EQ(problems.filter(QStringLiteral("Return does not take the cancel button")).size(), 1)
        << qPrintable(problems.join(QLatin1Char('\n')));
    EXPECT_EQ(problems.filter(QStringLiteral("Escape does not take the cancel button")).size(), 1);

    // An alert as Qt sizes it breaks its Chinese line a few characters in; kept whole, it does not.
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept);
        QMessageBox notice(QMessageBox::Information, QStringLiteral("已是最新版本"),
                           QStringLiteral("已是最新版本"), QMessageBox::Ok);
        notice.setInformativeText(QStringLiteral("当前没有可用的更新。"));
        if (kept)
            AlertBox::keepLinesWhole(&notice);
        notice.show();
        QApplication::setActiveWindow(&notice);
        const QStringList lines =
            test::AccessibilityWalker::problems(&notice).filter(QStringLiteral("breaks"));
        // The untreated box has to show the fault, or the empty result for the treated one would
        // prove nothing.
        EXPECT_EQ(lines.size(), kept ? 0 : 1) << qPrintable(lines.join(QLatin1Char('\n')));
    }
}

// The fixture has no state of its own; it only ties the row type to the test. Each row gets a
// fresh Scene in the test body.
class AccessibilityTree : public testing::TestWithParam<PageCase> {};

TEST_P(AccessibilityTree, EveryControlHasANameAndNoSymbolIsRead) {
    Scene scene;
    GetParam().build(scene);
    // An ASSERT inside a row's function ends that function only, so its failure has to be asked
    // for here. Returning early still destroys the scene and so stops whatever the row had
    // started.
    if (HasFatalFailure())
        return;
    // Lets late replies, layouts and repaints settle, so that the screenshot and the walk see the
    // same finished page.
    test::spin(300ms);
    int index = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        // The index counts visible windows only, so an alert over its page gives two files, such
        // as a11y-AlertUninstall-0.png and a11y-AlertUninstall-1.png. The pictures are taken
        // before the walk, which moves the keyboard focus, and so show the page as the row left
        // it.
        window->grab().save(test::screenshotPath(
            QStringLiteral("a11y-%1-%2.png").arg(QLatin1String(GetParam().name)).arg(index++)));
    }
    // Covers every visible window, so a page under an alert is walked along with the alert.
    const QStringList problems = test::AccessibilityWalker::problemsOfVisibleWindows();
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(QLatin1Char('\n')));
}

// Each row becomes a test of its own that can be run alone by its name, for example
// EveryPage/AccessibilityTree.EveryControlHasANameAndNoSymbolIsRead/MainToken.
INSTANTIATE_TEST_SUITE_P(EveryPage, AccessibilityTree, testing::ValuesIn(pages),
                         [](const testing::TestParamInfo<PageCase>& info) { return info.param.name; });

} // namespace
} // namespace kavoro
