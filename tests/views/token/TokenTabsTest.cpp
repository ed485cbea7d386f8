/*
 * Tests the token page's parts one at a time: payment sheet, history table, API tab and package
 * card. The sheet and table tests let a view model load or buy from a scripted service, await it,
 * and then compare the widget with the reply. The proxy view works from the harness's keychain and
 * the card from a package alone. Replies are set before the call that fetches them, and the view
 * model must have its data before a sheet is built on it.
 */
#include "support/UiTestSupport.h"
#include "ui/Theme.h"
#include "viewmodels/TokenHarness.h"
#include "views/components/EmptyPlaceholder.h"
#include "views/token/PackageCard.h"
#include "views/token/TokenBalanceCard.h"
#include "views/token/TokenOverviewView.h"
#include "views/token/TokenProxyView.h"
#include "views/token/TokenPurchaseView.h"
#include "views/token/TokenViewTestSupport.h"
#include "views/token/TransactionHistoryView.h"
#include "views/token/TransactionTableModel.h"
#include "views/token/WeChatPayQRView.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kavoro {
namespace {

using namespace std::chrono_literals;
using test::accessibleName;
using test::decodeQR;
using test::expectNamedControls;

TEST(WeChatPayQRView, QRImageDecodesBackToTheLink) {
    // The second link carries Chinese characters, so it also checks that text beyond ASCII
    // survives encoding and decoding.
    for (const QString& link : {QStringLiteral("weixin://wxpay/bizpayurl?pr=abc123"),
                                QStringLiteral("https://pay.example.com/订单/支付?金额=39.90")}) {
        SCOPED_TRACE(link.toStdString());
        const QImage image = WeChatPayQRView::generateQRCode(link);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width() % 10, 0) << "ten pixels per module";
        EXPECT_EQ(decodeQR(image), link);
    }
}

TEST(WeChatPayQRView, ShowsTheControllersPaymentFields) {
    test::TokenHarness harness;
    harness.dev.reset();
    auto vm = harness.makeViewModel();
    harness.dev.setReply(
        {.path = "/api/v1/token/recharge",
         .body = R"({"code":0,"message":"ok","data":{"orderNo":"Z1","qrUrl":"weixin://z","amountYuan":0}})"});
    // The purchase is finished before the sheet is created, so the sheet has to take over fields
    // that are already set and cannot rely on a later change signal.
    test::await(vm->purchase(TokenPackage::mockPackages()[2]));
    WeChatPayQRView sheet(vm);
    // The amount comes from the order's reply and not from the package: the same package shows
    // 129.90 in the test of the overlong link, where the reply says so.
    EXPECT_EQ(sheet.amountText(), "¥ 0.00");
    EXPECT_TRUE(sheet.isWaitingRowShown());
    vm->stopPolling();
    // The open sheet follows the controller at once. Only the waiting row goes; the code stays
    // readable after polling has stopped.
    EXPECT_FALSE(sheet.isWaitingRowShown());
    EXPECT_EQ(decodeQR(sheet.qrImage()), "weixin://z");
    EXPECT_EQ(accessibleName(sheet.findChild<QToolButton*>("closeButton")), "关闭");
}

TEST(TransactionHistoryView, PlaceholderThenRows) {
    test::TokenHarness harness;
    harness.dev.reset();
    auto vm = harness.makeViewModel();
    TransactionHistoryView view(vm);
    view.resize(700, 500);
    view.show();
    EXPECT_FALSE(view.placeholder()->isHidden());
    EXPECT_TRUE(view.table()->isHidden());
    view.grab().save(test::screenshotPath("token-history-empty.png"));

    // The view exists before the data, so this load has to swap placeholder and table in place.
    test::await(vm->loadTransactions());
    EXPECT_TRUE(view.placeholder()->isHidden());
    EXPECT_FALSE(view.table()->isHidden());
    QStringList headers;
    for (int i = 0; i < 5; ++i)
        headers << view.model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(headers, QStringList({"时间", "类型", "数量", "余额", "说明"}));
    const QModelIndex consume = view.model()->index(0, 2);
    EXPECT_EQ(consume.data().toString(), "-12345");
    EXPECT_EQ(consume.data(Qt::ForegroundRole).value<QColor>(), Theme::red());
    EXPECT_EQ(view.model()->index(0, 3).data().toString(), "1250000");
    // Column 0 speaks for the whole row, while the other columns give just their own heading and
    // value, as the cell at row 1, column 2 shows below.
    EXPECT_TRUE(view.model()->index(0, 0).data(Qt::AccessibleTextRole).toString().contains("类型 消耗"));
    // What a screen reader gets from the table itself.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view.table());
    // The interface belongs to Qt's accessibility cache and must not be deleted here. Not every
    // widget offers a table interface, hence the check before cellAt().
    ASSERT_TRUE(table && table->tableInterface());
    EXPECT_EQ(table->text(QAccessible::Name), "交易记录");
    QAccessibleInterface* first = table->tableInterface()->cellAt(0, 0);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->text(QAccessible::Name).startsWith("时间 "));
    EXPECT_TRUE(first->text(QAccessible::Name).contains("数量 -12345"));
    QAccessibleInterface* amount = table->tableInterface()->cellAt(1, 2);
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->text(QAccessible::Name), "数量 +500000");
    // The table is for reading only: neither its items nor the view allow a selection, and the
    // ledger's order cannot be changed by sorting.
    EXPECT_FALSE(view.model()->flags(consume) & Qt::ItemIsSelectable);
    EXPECT_EQ(view.table()->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_FALSE(view.table()->isSortingEnabled());
}

// A ledger reply of `count` entries, the newest first, every kind in turn.
QByteArray ledgerReply(int count) {
    // The kind follows from i % 4, so it can be told from the row number: 99997 leaves 1, a
    // consume entry, and 99999 leaves 3, a bonus.
    static const char* kinds[] = {"purchase", "consume", "refund", "bonus"};
    QByteArray list;
    for (int i = 0; i < count; ++i) {
        if (i)
            list += ',';
        // Only consume entries are negative, so row 1 holds -1. The balance is 2000000 + i, which
        // makes each row recognisable. The day runs from 01 to 28, valid in any month, and is
        // padded to two digits.
        list += QStringLiteral(R"({"id":"t%1","type":"%2","amount":%3,"balance":%4,"description":"调用 %5",)"
                               R"("createdAt":"2024-05-%6 08:30:00"})")
                    .arg(i)
                    .arg(QLatin1String(kinds[i % 4]))
                    .arg(i % 4 == 1 ? -i : i)
                    .arg(2000000 + i)
                    .arg(i)
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                    .toUtf8();
    }
    // Total and page size both equal the count, so the reply describes a single page that holds
    // the entire ledger.
    return R"({"code":0,"message":"ok","data":{"transactions":[)" + list + R"(],"total":)" +
           QByteArray::number(count) + R"(,"page":1,"pageSize":)" + QByteArray::number(count) + "}}";
}

TEST(TransactionHistoryView, ALedgerOfAHundredThousandEntriesOpensAsFastAsAShortOne) {
    // The tab a switch builds, laid out and painted, at its quickest of a few tries.
    const auto switchTime = [](const std::shared_ptr<TokenViewModel>& vm) {
        // The window is created and shown before the clock starts, so its own cost is not counted
        // against the tab.
        QWidget window;
        window.resize(800, 600);
        window.show();
        double best = 1e9;
        for (int round = 0; round < 5; ++round) {
            QElapsedTimer clock;
            clock.start();
            auto* tab = new TransactionHistoryView(vm, &window);
            tab->resize(window.size());
            tab->show();
            // Handles the pending layout and show events; repaint() then paints at once instead of
            // queueing, so both fall inside the measured time.
            QCoreApplication::processEvents();
            tab->repaint();
            best = std::min(best, clock.nsecsElapsed() / 1e6);
            // Deleted after the time was taken and before the next round, so teardown is not
            // measured and no old tab is painted along with the new one.
            delete tab;
        }
        return best;
    };
    test::TokenHarness harness;
    harness.dev.reset();
    harness.dev.setReply({.path = "/api/v1/token/transactions", .body = ledgerReply(3)});
    auto shortLedger = harness.makeViewModel();
    test::await(shortLedger->loadTransactions());
    // The short ledger must be loaded before this reply replaces it. Each view model keeps its own
    // list, so both can be timed afterwards.
    harness.dev.setReply({.path = "/api/v1/token/transactions", .body = ledgerReply(100000)});
    auto longLedger = harness.makeViewModel();
    test::await(longLedger->loadTransactions());
    ASSERT_EQ(longLedger->transactions().size(), 100000);

    const double shortMs = switchTime(shortLedger);
    const double longMs = switchTime(longLedger);
    // With 5 ms for the short ledger, 30 ms are allowed for the long one. The added 10 ms absorb
    // jitter on small times, while work done per row would exceed the limit by far.
    EXPECT_LT(longMs, 4 * shortMs + 10) << longMs << " ms against " << shortMs << " ms";

    // Every row is there, in order, with its texts, at one height.
    TransactionHistoryView view(longLedger);
    view.resize(800, 600);
    view.show();
    QTableView* table = view.table();
    // Fixed heights spare the table from measuring the contents of 100000 rows, which is what
    // keeps opening it quick.
    EXPECT_EQ(table->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    ASSERT_EQ(view.model()->rowCount(), 100000);
    table->scrollToBottom();
    QCoreApplication::processEvents();
    // rowAt() takes a viewport coordinate and returns -1 below the last row, so a point just above
    // the lower edge shows that scrolling reached the real end.
    EXPECT_EQ(table->rowAt(table->viewport()->height() - 2), 99999);
    EXPECT_EQ(view.model()->index(99999, 2).data().toString(), "+99999");
    EXPECT_EQ(view.model()->index(99999, 1).data().toString(), "赠送");
    EXPECT_EQ(view.model()->index(99997, 2).data().toString(), "-99997");
    EXPECT_EQ(view.model()->index(99997, 1).data().toString(), "消耗");
    EXPECT_EQ(view.model()->index(99999, 3).data().toString(), "2099999");
    EXPECT_EQ(view.model()->index(99998, 2).data().toString(), "+99998");
    EXPECT_EQ(view.model()->index(1, 2).data(Qt::ForegroundRole).value<QColor>(), Theme::red());
    EXPECT_TRUE(
        view.model()->index(99999, 0).data(Qt::AccessibleTextRole).toString().contains("说明 调用 99999"));
    EXPECT_EQ(table->rowHeight(0), table->rowHeight(99999));
}

TEST(TokenProxyView, ShowsAndCopiesTheKeyAndTheBaseURL) {
    test::TokenHarness harness;
    QClipboard* clipboard = QGuiApplication::clipboard();
    {
        // No key has been saved yet, so the hint stands in for it. The display adds dots to it as
        // to a key, but the clipboard gets the bare text. The block ends this view before a key
        // exists.
        TokenProxyView view(TokenProxyContent(harness.keychain), QStringLiteral("http://127.0.0.1:9/v1"));
        view.show();
        EXPECT_EQ(view.displayedKey(), "请先登录...");
        view.findChild<QToolButton*>("copyKeyButton")->click();
        EXPECT_EQ(clipboard->text(), "请先登录");
        EXPECT_FALSE(view.isCopied()) << "copying the key shows no confirmation";
    }
    const QString key = "sk-kavoro-0123456789abcdef";
    harness.keychain.save("user_api_key", key);
    TokenProxyView view(TokenProxyContent(harness.keychain), QStringLiteral("http://127.0.0.1:9/v1"));
    view.resize(700, 560);
    view.show();
    // Of the 26 characters the first 20 are shown, followed by dots. A shorter key such as the one
    // saved at the end appears whole, still with the dots.
    EXPECT_EQ(view.displayedKey(), key.left(20) + "...");
    view.findChild<QToolButton*>("copyKeyButton")->click();
    EXPECT_EQ(clipboard->text(), key) << "the whole key is copied";

    auto* copyURL = view.findChild<QToolButton*>("copyEndpointButton");
    EXPECT_EQ(accessibleName(copyURL), "复制 API Base URL");
    QElapsedTimer clock;
    clock.start();
    copyURL->click();
    EXPECT_EQ(clipboard->text(), "http://127.0.0.1:9/v1");
    EXPECT_TRUE(view.isCopied());
    EXPECT_EQ(accessibleName(copyURL), "已复制 API Base URL");
    view.grab().save(test::screenshotPath("token-api-copied.png"));
    // The second press comes 1.5 s after the first, while the mark is still on. Had it restarted
    // the timer, the mark would last until at least 3.4 s and break the upper limit of 2.9 s.
    test::spin(1500ms);
    copyURL->click();
    ASSERT_TRUE(test::waitUntil([&] { return !view.isCopied(); }, 5s));
    EXPECT_LT(clock.elapsed(), 2900) << "the first press's reset ends the mark";
    EXPECT_GE(clock.elapsed(), 1900);

    // A key replaced while shown appears at the next redraw.
    harness.keychain.save("user_api_key", "sk-new");
    // Saving a key does not tell the view anything; this press causes the redraw in which the key
    // is read again.
    copyURL->click();
    EXPECT_EQ(view.displayedKey(), "sk-new...");
}

TEST(PackageCard, LongDescriptionKeepsItsFirstTwoLines) {
    // Nine characters repeated twenty times make 180, more than two lines of a card 360 pixels
    // wide can hold.
    TokenPackage package = TokenPackage::mockPackages()[1];
    package.packageDescription = QString("很长的套餐说明文字").repeated(20);
    PackageCard card(package);
    card.resize(360, card.sizeHint().height());
    card.show();
    auto* description = card.findChild<QLabel*>("packageDescription");
    const int lineSpacing = QFontMetrics(description->font()).lineSpacing();
    // The limit comes from the label's own font, so it holds whatever font the platform picks.
    EXPECT_LE(description->height(), 2 * lineSpacing);
    EXPECT_EQ(description->alignment() & Qt::AlignVertical_Mask, Qt::AlignTop);
    EXPECT_TRUE(accessibleName(&card).endsWith(package.packageDescription))
        << "a reader still gets all of it";
    card.grab().save(test::screenshotPath("token-package-card-long.png"));
}

TEST(WeChatPayQRView, LinkTooLongForACodeShowsTheSpinnerInstead) {
    test::TokenHarness harness;
    harness.dev.reset();
    auto vm = harness.makeViewModel();
    // The link is 4024 bytes long. Its lower-case letters need byte mode, where the largest QR
    // code holds 2953 bytes, so no code can be made.
    const QByteArray link = "https://pay.example.com/" + QByteArray(4000, 'a');
    harness.dev.setReply({.path = "/api/v1/token/recharge",
                          .body = R"({"code":0,"message":"ok","data":{"orderNo":"L1","qrUrl":")" + link +
                                  R"(","amountYuan":129.9}})"});
    test::await(vm->purchase(TokenPackage::mockPackages()[2]));
    WeChatPayQRView sheet(vm);
    sheet.show();
    EXPECT_TRUE(sheet.qrImage().isNull());
    EXPECT_TRUE(sheet.findChild<QWidget*>("qrCode")->isHidden());
    // The missing code must not take the rest of the sheet with it: the amount from the order is
    // still shown.
    EXPECT_EQ(sheet.amountText(), "¥ 129.90");
    // The order is still unpaid, so the check is ended by hand before the sheet, view model and
    // harness are destroyed.
    vm->stopPolling();
}

} // namespace
} // namespace kavoro
