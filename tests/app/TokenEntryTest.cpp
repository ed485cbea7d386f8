#include "app/ContentView.h"

#include "app/SidebarRow.h"
#include "platform/Bundle.h"
#include "support/UiTestSupport.h"
#include "views/token/PackageCard.h"
#include "views/token/TokenBalanceCard.h"
#include "views/token/TokenOverviewView.h"
#include "views/token/TokenPurchaseView.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavoro;
using namespace kavoro::test;
using namespace std::chrono_literals;

// The main window's "Token 管理" entry on the shared services, pointed at the dev service the
// way the run script points the app: buy a package, have it paid, see the balance and ledger.
TEST(TokenEntry, MainWindowBuysAPackageAndShowsTheNewBalance) {
    DevServiceProcess& dev = DevServiceProcess::shared();
    // Read once, at the shared services' first use, which comes after this.
    qputenv("KAVORO_ACCOUNT_ORIGIN", dev.origin().toUtf8());
    AuthTestEnvironment env;
    env.auth->handleCallback(env.handBack("user-1", QStringLiteral("张三")));
    // The shared services read the session token from the app's own keychain items, where a
    // real sign-in keeps it (in the test session's throw-away keyring).
    struct SharedSession {
        explicit SharedSession(const QString& token) { KeychainService::shared().save("auth_token", token); }
        ~SharedSession() { KeychainService::shared().remove("auth_token"); }
    } session(env.keychain.get("auth_token").value_or(QString()));
    TemporaryHome bundleDir;
    bundleDir.write("Kavoro.app/Contents/Info.plist",
                    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict></dict></plist>");
    ContentView window(*env.auth, Bundle(bundleDir.filePath("Kavoro.app")));
    window.resize(1100, 900);
    window.show();

    QTest::mouseClick(
        window.findChild<SidebarRow*>(QStringLiteral("sidebarRow_%1").arg(int(NavigationItem::token))),
        Qt::LeftButton);
    auto* page = qobject_cast<TokenOverviewView*>(window.currentPage());
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->balanceCard()->balanceText() == "1.2M"; }));
    auto* tab = qobject_cast<TokenPurchaseView*>(page->tabContent());
    ASSERT_TRUE(tab);
    ASSERT_TRUE(waitUntil([&] { return tab->cards().size() == 5; }));

    PackageCard* pro = nullptr;
    for (PackageCard* card : tab->cards())
        if (card->package().id == "pro")
            pro = card;
    ASSERT_TRUE(pro);
    QTest::mouseClick(pro, Qt::LeftButton);
    QTest::mouseClick(tab->findChild<QPushButton*>("confirmButton"), Qt::LeftButton);
    ASSERT_TRUE(tab->confirmAlert());
    QTest::mouseClick(tab->confirmAlert()->findChild<QPushButton*>("payButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return tab->paymentSheet() != nullptr; }));
    window.grab().save(screenshotPath("token-entry-paying.png"));

    ASSERT_TRUE(dev.payOrder()); // the newest order
    // The real check asks every 2 s.
    ASSERT_TRUE(waitUntil([&] { return !tab->paymentSheet(); }, 15s));
    ASSERT_TRUE(waitUntil([&] { return page->balanceCard()->balanceText() == "3.2M"; }));
    EXPECT_EQ(tab->findChild<QWidget*>("successBanner")->findChild<QLabel*>("bannerText")->text(),
              "支付成功！专业版 已到账");
    ASSERT_TRUE(waitUntil([&] { return page->viewModel()->transactions().size() == 4; }));
    EXPECT_EQ(page->viewModel()->transactions().first()->transactionDescription, "购买 专业版");
    window.grab().save(screenshotPath("token-entry-paid.png"));
}
