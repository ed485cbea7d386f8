/*
 * Exercises the detail page of one program the way a user meets it, through keys, clicks, changes
 * of state and long texts. Each test builds a page object that holds the item and its controller,
 * prepares the item's entry or the temporary home, and only then opens the view. Later status
 * changes are made on the item itself, and the open view has to follow them. The controller is
 * shared, so the teardown waits for its other owners to let go before the temporary home
 * disappears.
 */
#include "views/software/SoftwareDetailView.h"

#include "support/SoftwareFields.h"

#include "support/TestSupport.h"
#include "support/UiTestSupport.h"
#include "viewmodels/SoftwareListHarness.h"
#include "views/components/ElidingLabel.h"
#include "views/software/TerminalOutputView.h"

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace kavoro {
namespace {

using namespace std::chrono_literals;
using Alert = SoftwareDetailView::Alert;

// The detail page of one item on a controller with real services and a temporary home.
struct DetailPage {
    // Declared first because vm is made from it during member initialization, and so that it is
    // destroyed last, after the controller that works on its home and services.
    test::SoftwareListHarness harness;
    std::shared_ptr<SoftwareListViewModel> vm = harness.make();
    AISoftwarePtr software;
    std::unique_ptr<SoftwareDetailView> view;

    // Only the item is made here. The view waits for open(), which leaves a test room to change
    // the entry or write files the view should find.
    explicit DetailPage(const QString& id, SoftwareStatus status) {
        test::SoftwareFields fields;
        fields.id = id;
        fields.name = id;
        fields.status = status;
        software = test::makeSoftware(fields);
    }
    // The view goes first, then this page's own share of the controller. The weak pointer is taken
    // before vm is reset, since afterwards nothing would be left to watch; it expires when the
    // last owner, such as work still running, has let go.
    ~DetailPage() {
        view.reset();
        std::weak_ptr<SoftwareListViewModel> weak = vm;
        vm.reset();
        test::waitUntil([&] { return weak.expired(); }, 20s);
    }
    void open() {
        view = std::make_unique<SoftwareDetailView>(software, vm);
        view->resize(800, 760);
        view->show();
        // Checks on focus and visibility further down need a window that is really on screen, not
        // just one that was asked to show.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    // Returns null when no child bears the name. The tests use that as an answer too: a button
    // renamed after a change of state is no longer found under its old name.
    QPushButton* button(const QString& name) const { return view->findChild<QPushButton*>(name); }
};

// Two confirmations times three keys make six runs, each on a fresh page, so an action started by
// one key cannot hide in the next run.
TEST(SoftwareDetailView, ReturnAndEscapeInAConfirmationNeverRunItsAction) {
    const struct {
        const char* name;
        const char* button;
        Alert alert;
        const char* destructive;
    } cases[] = {
        {"uninstall", "uninstallButton", Alert::uninstall, "卸载"},
        {"tool-call confirmations", "approvalsButton", Alert::disableApprovals, "确认关闭"},
    };
    for (const auto& c : cases) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            SCOPED_TRACE(std::string(c.name) + " key " + std::to_string(int(key)));
            DetailPage page(QStringLiteral("openclaw"), SoftwareStatus::installed);
            // The order matters: the file is written, the controller reads the state of the home,
            // and only then is the view opened, whose button has to be present and enabled below.
            page.harness.home.write(QStringLiteral(".openclaw/openclaw.json"), "{}");
            page.vm->checkConfigStatus();
            page.vm->setSelectedSoftware(page.software);
            page.open();
            ASSERT_TRUE(page.button(QString::fromLatin1(c.button)));
            ASSERT_TRUE(page.button(QString::fromLatin1(c.button))->isEnabled());
            page.button(QString::fromLatin1(c.button))->click();
            QMessageBox* box = page.view->alertBox(c.alert);
            ASSERT_TRUE(box);
            ASSERT_TRUE(box->defaultButton());
            // Return and Enter press a message box's default button, Escape its escape button.
            // With both being "取消", none of the three keys reaches the destructive one.
            EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("取消"));
            EXPECT_EQ(box->escapeButton(), box->defaultButton());
            for (QAbstractButton* b : box->buttons()) {
                if (box->buttonRole(b) == QMessageBox::DestructiveRole) {
                    EXPECT_EQ(b->text(), QString::fromUtf8(c.destructive));
                }
            }
            QTest::keyClick(box, key);
            ASSERT_TRUE(test::waitUntil([&] { return !page.view->isAlertShown(c.alert); }));
            // The box is closed by now, but an action started by mistake could still be under way;
            // this gives it time to show in the status, the operating flag or the file.
            test::spin(300ms);
            EXPECT_EQ(page.software->status(), SoftwareStatus::installed);
            EXPECT_FALSE(page.vm->isOperating());
            EXPECT_FALSE(page.vm->agents().isApprovalsDisabled());
            EXPECT_FALSE(
                QFile::exists(page.harness.home.filePath(QStringLiteral(".openclaw/exec-approvals.json"))));
        }
    }
}

TEST(SoftwareDetailView, AChangeOfStateKeepsTheButtonsAndTheKeyboardFocus) {
    DetailPage page(QStringLiteral("demo-tool"), SoftwareStatus::installed);
    {
        // The entry is copied, changed and set back as a whole. The homepage gives the page its
        // link, which the Tab order below expects as the last stop.
        SoftwareCatalogEntry e = page.software->entry();
        e.homepageURL = QStringLiteral("https://example.com/demo");
        page.software->setEntry(e);
    }
    page.open();
    // A widget has the keyboard focus only in the active window, so without this the hasFocus()
    // checks would fail.
    QApplication::setActiveWindow(page.view.get());
    // A QPointer turns null when its widget is deleted, so this list can tell at the end whether
    // all of them survived, without touching freed memory.
    QList<QPointer<QWidget>> widgets;
    for (QWidget* w : page.view->findChildren<QWidget*>())
        widgets.append(w);
    QPushButton* start = page.button(QStringLiteral("startButton"));
    QPushButton* uninstall = page.button(QStringLiteral("uninstallButton"));
    ASSERT_TRUE(start && uninstall);
    start->setFocus(Qt::TabFocusReason);

    // "启动" gives way to "停止" in the same place, with the focus still on it.
    page.software->setStatus(SoftwareStatus::running);
    // Deletions asked for with deleteLater() wait for the event loop. Sending them by hand makes a
    // widget the page has given up disappear now, where the checks can notice.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The same pointer under a new object name: the button was relabelled and not replaced, which
    // is how it can keep the focus.
    EXPECT_EQ(page.button(QStringLiteral("stopButton")), start);
    EXPECT_EQ(start->text(), QStringLiteral("停止"));
    EXPECT_TRUE(start->hasFocus());
    EXPECT_FALSE(page.button(QStringLiteral("startButton")));
    EXPECT_EQ(page.button(QStringLiteral("uninstallButton")), uninstall);
    page.software->setStatus(SoftwareStatus::installed);
    EXPECT_EQ(page.button(QStringLiteral("startButton")), start);
    EXPECT_TRUE(start->hasFocus());

    // The focused button goes away: the focus stays on the page, on its first button.
    page.software->setStatus(SoftwareStatus::notInstalled);
    QPushButton* install = page.button(QStringLiteral("installButton"));
    ASSERT_TRUE(install);
    EXPECT_FALSE(start->isVisible());
    EXPECT_TRUE(install->hasFocus());
    page.software->setStatus(SoftwareStatus::installed);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QWidget>& w : widgets)
        EXPECT_TRUE(w) << "a widget of the page was deleted";

    // Tab follows the buttons as drawn, row by row, then the link and the output.
    QStringList order;
    QWidget* w = page.button(QStringLiteral("installedButton"));
    w->setFocus(Qt::TabFocusReason);
    // The name is noted before Tab is sent to whichever widget has the focus, so five rounds
    // record five stops, the starting button included.
    for (int i = 0; i < 5; ++i) {
        order << (QApplication::focusWidget()->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order, (QStringList{"installedButton", "startButton", "upgradeButton", "uninstallButton",
                                  "infoLink"}));
}

TEST(SoftwareDetailView, TheHomepageLinkShowsWholeWhereItFitsAndElidedWhereNot) {
    // One width has room for the whole address and the other has not; the tooltip and the
    // accessible name must be complete in both.
    for (const int width : {860, 320}) {
        SCOPED_TRACE(width);
        DetailPage page(QStringLiteral("demo-tool"), SoftwareStatus::installed);
        const QString url = QStringLiteral("https://example.com/software/demo-tool/home");
        {
            SoftwareCatalogEntry e = page.software->entry();
            e.homepageURL = url;
            page.software->setEntry(e);
        }
        page.open();
        page.view->resize(width, 760);
        test::spin(std::chrono::milliseconds(100));
        QPushButton* link = nullptr;
        // Several buttons may share this object name, so only a visible one is taken; of several
        // visible ones the last would win.
        for (QPushButton* b : page.view->findChildren<QPushButton*>(QStringLiteral("infoLink")))
            if (b->isVisible())
                link = b;
        ASSERT_TRUE(link);
        EXPECT_EQ(link->accessibleName(), QStringLiteral("主页 ") + url);
        EXPECT_EQ(link->toolTip(), url);
        if (width > 400) {
            EXPECT_EQ(link->text(), url);
        } else {
            EXPECT_TRUE(link->text().endsWith(QChar(0x2026))) << qPrintable(link->text());
        }
    }
}

// A name of any length stays inside the page: wrapped, then elided; a screen reader and the
// tooltip still have all of it.
TEST(SoftwareDetailView, ALongNameWrapsOrElidesAndStaysWholeForScreenReaders) {
    // The Latin phrase has 28 characters, so five of them make 140, cut to 120; the Chinese one
    // has 17, and eight make 136, cut to the same length. Equal lengths at different widths per
    // character bring out the difference in layout.
    const QString latin = QStringLiteral("Extremely Long Program Name ").repeated(5).left(120);
    const QString chinese = QStringLiteral("非常长的软件名称用于测试换行与省略").repeated(8).left(120);
    const struct {
        const char* label;
        QString name;
        int width;
        bool fits;
    } cases[] = {
        {"short, narrow", QStringLiteral("Demo Tool"), 480, true},
        {"latin 120, narrow", latin, 480, false},
        {"chinese 120, narrow", chinese, 480, false},
        {"latin 120, wide: two lines", latin, 1400, true},
        {"chinese 120, very wide", chinese, 2400, true},
    };
    auto accessibleName = [](QWidget* w) {
        // A screen reader goes through this interface and not through the painted text. Without an
        // interface the result is an empty string, which fails the comparison with the name.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        return iface ? iface->text(QAccessible::Name) : QString();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DetailPage page(QStringLiteral("demo-tool"), SoftwareStatus::installed);
        {
            SoftwareCatalogEntry e = page.software->entry();
            e.name = c.name;
            page.software->setEntry(e);
        }
        page.open();
        page.view->resize(c.width, 760);
        test::spin(std::chrono::milliseconds(100));
        QWidget* content = page.view->widget();
        EXPECT_LE(content->width(), page.view->viewport()->width())
            << "the page is not wider than its window";

        auto* name = page.view->findChild<ElidingLabel*>(QStringLiteral("softwareName"));
        ASSERT_TRUE(name);
        // The label's right edge is mapped into the coordinates of the page's content, since the
        // label may sit in nested widgets and its own x() would not be comparable.
        EXPECT_LE(name->mapTo(content, QPoint(name->width(), 0)).x(), content->width());
        EXPECT_EQ(accessibleName(name), c.name);
        EXPECT_EQ(name->toolTip(), c.name);
        const QStringList lines = name->shownLines();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_LE(lines.size(), 2);
        for (const QString& line : lines)
            EXPECT_LE(name->fontMetrics().horizontalAdvance(line), name->width()) << line.toStdString();
        // Joined with nothing between them, the lines have to give back the name exactly, so a
        // line must keep the space at which it was broken.
        if (c.fits)
            EXPECT_EQ(lines.join(QString()), c.name);
        else
            EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();

        auto* title = page.view->terminal()->findChild<ElidingLabel*>(QStringLiteral("terminalTitle"));
        ASSERT_TRUE(title);
        EXPECT_EQ(accessibleName(title), c.name);
        EXPECT_LE(title->mapTo(content, QPoint(title->width(), 0)).x(), content->width());
        // Each run of other characters in the label becomes one dash for the file name: "short,
        // narrow" turns into "short-narrow".
        page.view->grab().save(test::screenshotPath(
            QStringLiteral("detail-long-name-%1.png")
                .arg(QString::fromLatin1(c.label).replace(QRegularExpression("[^a-z0-9]+"), "-"))));
    }
}

} // namespace
} // namespace kavoro
