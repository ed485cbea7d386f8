/*
 * Tests the whole software page through its widgets: the list, the category chips, the search, the
 * detail pane, its confirmations and its sheet. A page object owns the services, a temporary home
 * and settings, and the view; opening it loads the catalog from the dev service and waits for
 * three rows. A test that needs other data sets the catalog reply or a stored value between
 * building the page and opening it. The tests then act by click, key or selection and compare the
 * widgets with the controller, since both have to agree. Loads and operations run asynchronously,
 * so their results are awaited.
 */
#include "views/software/SoftwareListView.h"

#include "support/SoftwareFields.h"

#include "services/OpenClawService.h"
#include "services/SoftwareCatalogSource.h"
#include "support/TestSupport.h"
#include "support/UiTestSupport.h"
#include "ui/Theme.h"
#include "viewmodels/SoftwareListHarness.h"
#include "viewmodels/SoftwareListModel.h"
#include "views/components/EmptyPlaceholder.h"
#include "views/software/CategoryChip.h"
#include "views/software/QQBotConnectView.h"
#include "views/software/SoftwareDetailView.h"
#include "views/software/TerminalOutputView.h"

#include "utilities/DisplayText.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kavoro {
namespace {

// The software page on real services: the dev service's demo catalog, zsh children with a
// temporary HOME, temporary defaults and keychain.
struct Page {
    // The three references below point into this member, so it has to be declared before them; it
    // is also destroyed after the view.
    test::SoftwareListHarness harness;
    test::TemporaryHome& home = harness.home;
    test::TemporarySettings& defaults = harness.defaults;
    OpenClawService& openClaw = harness.openClaw;
    std::unique_ptr<SoftwareListView> view;

    // Puts the shared service back before each test. A test's own replies therefore have to be set
    // after the page is built and before open().
    Page() { harness.dev.reset(); }
    // A page that was never opened has no view; the weak pointer is then empty, counts as expired,
    // and the wait ends at once.
    ~Page() {
        // A load or an operation keeps the controller (and its use of this page's settings and
        // home) alive after the page: let it end first.
        std::weak_ptr<SoftwareListViewModel> controller = view ? view->viewModel() : nullptr;
        view.reset();
        test::waitUntil([&] { return controller.expired(); }, std::chrono::seconds(20));
    }

    // Returns once the three entries of the catalog are listed. On a timeout the assertion leaves
    // only this helper, not the test that called it.
    void open() {
        view = std::make_unique<SoftwareListView>(harness.services());
        view->resize(900, 720);
        view->show();
        ASSERT_TRUE(test::waitUntil([&] { return view->rowIds().size() == 3; }));
    }
    // Needs open() first, as it goes through the view; item() depends on it in the same way.
    SoftwareListViewModel& vm() { return *view->viewModel(); }
    AISoftwarePtr item(const QString& id) { return vm().library().item(id); }
    // Null both when no detail is shown and when the detail has no such button, so a test can ask
    // without checking for the detail first.
    QPushButton* button(const char* name) {
        return view->detail() ? view->detail()->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
    }
    // The status text the row of `id` shows.
    QString rowStatus(const QString& id) {
        return view->rowIndex(id).data(SoftwareListModel::statusTextRole).toString();
    }
    // Selects the shown row at `row` as a click would.
    void clickRow(int row) {
        QListView* list = view->list();
        // ClearAndSelect drops the previous selection, so one row is left. Only the selection
        // changes; the current index and the focus stay where they were.
        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
    }
};

// The blocks run on one page, each starting from the state the one before left: demo-tool stays
// selected through the search and the chips until the selection is cleared.
TEST(SoftwareListView, ListChipsSearchAndSelection) {
    Page page;
    page.open();
    EXPECT_EQ(page.view->rowIds(), (QStringList{"demo-runtime", "demo-model", "demo-tool"}));
    auto* placeholder = page.view->findChild<EmptyPlaceholder*>(QStringLiteral("softwarePlaceholder"));
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->title(), QStringLiteral("选择一个软件"));
    EXPECT_EQ(placeholder->systemImage(), QStringLiteral("cpu"));
    EXPECT_EQ(placeholder->description(), QStringLiteral("从左侧列表中选择一个 AI 软件查看详情"));
    QStringList chipTexts;
    for (CategoryChip* chip : page.view->chips())
        chipTexts << chip->text();
    EXPECT_EQ(chipTexts, (QStringList{"全部", "运行时", "模型", "工具", "框架"}));
    EXPECT_EQ(page.view->searchField()->placeholderText(), QStringLiteral("搜索软件..."));

    // Selecting a row shows its detail; the search that hides it keeps the detail.
    page.clickRow(2);
    ASSERT_TRUE(page.view->detail());
    EXPECT_EQ(page.view->detail()->software()->id(), QStringLiteral("demo-tool"));
    EXPECT_EQ(page.view->highlightedId(), QStringLiteral("demo-tool"));
    page.view->searchField()->setText(QStringLiteral("demo model"));
    // The selected program and the highlighted row are separate things. The search takes the row
    // away, so no id is highlighted, yet the detail stays on demo-tool; once the row is listed
    // again its highlight returns.
    EXPECT_EQ(page.view->rowIds(), QStringList{"demo-model"});
    ASSERT_TRUE(page.view->detail());
    EXPECT_EQ(page.view->detail()->software()->id(), QStringLiteral("demo-tool"));
    EXPECT_EQ(page.view->highlightedId(), QString());
    page.view->searchField()->setText(QStringLiteral("DEMO"));
    EXPECT_EQ(page.view->rowIds().size(), 3);
    EXPECT_EQ(page.view->highlightedId(), QStringLiteral("demo-tool"));

    // Chips: "框架" twice stays selected and shows nothing; "全部" brings all back.
    CategoryChip* framework = page.view->chips()[4];
    framework->click();
    framework->click();
    EXPECT_TRUE(framework->isSelected());
    EXPECT_FALSE(page.view->chips()[0]->isSelected());
    EXPECT_TRUE(page.view->rowIds().isEmpty());
    EXPECT_EQ(page.view->detail()->software()->id(), QStringLiteral("demo-tool"));
    // Chip 2 is "模型", which holds demo-model alone, and chip 0 is "全部", which lifts the filter.
    page.view->chips()[2]->click();
    EXPECT_EQ(page.view->rowIds(), QStringList{"demo-model"});
    page.view->chips()[0]->click();
    EXPECT_TRUE(page.view->chips()[0]->isSelected());
    EXPECT_EQ(page.view->rowIds().size(), 3);

    // Deselecting brings the placeholder back.
    page.view->list()->clearSelection();
    EXPECT_FALSE(page.vm().selectedSoftware());
    EXPECT_FALSE(page.view->detail());
    // The detail is gone at once, while the placeholder may appear in a later turn of the event
    // loop and is therefore awaited.
    EXPECT_TRUE(test::waitUntil(
        [&] { return page.view->findChild<EmptyPlaceholder*>(QStringLiteral("softwarePlaceholder")); }));
}

// A hostile catalog: megabytes of name, description, version and homepage. The page shows a
// bounded part of each, and selecting the entry does not stall the window.
TEST(SoftwareListView, AHostileCatalogTextNeverStallsThePage) {
    Page page;
    QJsonObject catalog =
        QJsonDocument::fromJson(page.harness.dev.fetch("/api/v1/software/catalog")).object();
    QJsonArray entries = catalog.value("data").toArray();
    ASSERT_EQ(entries.size(), 3);
    QJsonObject hostile = entries[2].toObject();
    hostile["name"] = QString(100000, QChar(0x540D)); // 名
    // The three-character piece is repeated 5,592,405 times, which makes 16,777,215 characters.
    hostile["description"] = QStringLiteral("说明 ").repeated(16 * 1024 * 1024 / 3);
    hostile["version"] = QString(1000000, QLatin1Char('9'));
    hostile["homepageURL"] = QStringLiteral("https://example.com/") + QString(1000000, QLatin1Char('a'));
    entries[2] = hostile;
    catalog["data"] = entries;
    page.harness.dev.setReply(
        {.path = "/api/v1/software/catalog", .body = QJsonDocument(catalog).toJson(QJsonDocument::Compact)});
    page.open();

    // Started after open(), so fetching and parsing the huge catalog is not measured. The second
    // covers the selection, the layout, one paint and the events queued by them.
    QElapsedTimer timer;
    timer.start();
    page.view->selectId("demo-tool");
    ASSERT_TRUE(page.view->detail());
    page.view->grab(); // lays out and paints the page once
    QCoreApplication::processEvents();
    EXPECT_LT(timer.elapsed(), 1000);

    auto* description = page.view->detail()->findChild<QLabel*>(QStringLiteral("softwareDescription"));
    ASSERT_TRUE(description);
    // size() counts UTF-16 units and one character can take two of them, so the bound is twice the
    // limit.
    EXPECT_LE(description->text().size(), DisplayText::paragraphLimit * 2);
    EXPECT_TRUE(description->text().endsWith(DisplayText::ellipsis));
    // Shortening has to take from the end: the beginning is unchanged and the ellipsis comes last.
    EXPECT_TRUE(description->text().startsWith(QStringLiteral("说明 说明")));
    // Searches the labels of the whole page and not just of the detail, so an overlong text cannot
    // sit unnoticed in another part. The bound is wide because it has to hold for every kind of
    // label.
    for (QLabel* label : page.view->findChildren<QLabel*>())
        EXPECT_LE(label->text().size(), DisplayText::linkLimit * 2 + 200)
            << label->objectName().toStdString();
    EXPECT_LE(page.view->detail()->windowTitle().size(), DisplayText::lineLimit * 2);
    page.view->grab().save(test::screenshotPath(QStringLiteral("software-hostile-catalog.png")));
}

TEST(SoftwareListView, ARowReadsItsNameAndStatusToAScreenReader) {
    Page page;
    page.open();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(page.view->list());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("软件列表"));
    QStringList names;
    // An accessible list can have children that are no rows, so entries with another role, or
    // without an interface, are passed over.
    for (int i = 0; i < list->childCount(); ++i)
        if (QAccessibleInterface* child = list->child(i); child && child->role() == QAccessible::ListItem)
            names << child->text(QAccessible::Name);
    EXPECT_EQ(names, (QStringList{"Demo Runtime，未安装", "Demo Model，未安装", "Demo Tool，未安装"}));

    // A status change reaches the row's text in place, the rest of the list untouched.
    page.item(QStringLiteral("demo-model"))->setStatus(SoftwareStatus::running);
    // The name and the status are joined by a full-width comma into one text, so a change of
    // status alone changes what is read out for the row.
    EXPECT_EQ(page.view->rowIndex(QStringLiteral("demo-model")).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Demo Model，运行中"));
    EXPECT_EQ(page.rowStatus(QStringLiteral("demo-model")), QStringLiteral("运行中"));
}

TEST(SoftwareListView, TheKeyboardWalksTheRowsAndKeepsItsPlaceWhenTheListIsPublishedAgain) {
    Page page;
    page.open();
    QListView* list = page.view->list();
    page.view->activateWindow();
    list->setFocus(Qt::TabFocusReason);
    // Activation can come back from the window system with a delay, and the list has the focus
    // only once its window is active.
    ASSERT_TRUE(test::waitUntil([&] { return list->hasFocus(); }));
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    // The test does not assume which row two presses reach; it takes the current one as its
    // reference for everything that follows.
    const QString current = list->currentIndex().data(SoftwareListModel::idRole).toString();
    ASSERT_FALSE(current.isEmpty());
    ASSERT_TRUE(page.vm().selectedSoftware());
    // Moving the current row with the keys has to select it in the controller too, not just move
    // the focus frame.
    EXPECT_EQ(page.vm().selectedSoftware()->id(), current);
    test::spin(std::chrono::milliseconds(100));
    page.view->grab().save(test::screenshotPath(QStringLiteral("software-list-keyboard.png")));

    // A new publication of the list (a later load) keeps the keyboard's row and the focus.
    emit page.vm().library().listReplaced();
    // Compared by id and not by index, since publishing the list again may invalidate the model's
    // indexes.
    EXPECT_EQ(list->currentIndex().data(SoftwareListModel::idRole).toString(), current);
    EXPECT_EQ(page.view->highlightedId(), current);
    EXPECT_TRUE(list->hasFocus());
}

// Follows one program from not installed through installing and installed back to not installed.
// Before the next button is pressed, the test waits for the expected status and for the controller
// to be idle again.
TEST(SoftwareListView, InstallAndUninstallADemoProgramEndToEnd) {
    Page page;
    page.open();
    page.view->selectId(QStringLiteral("demo-tool"));
    ASSERT_TRUE(page.view->detail());
    const AISoftwarePtr tool = page.item(QStringLiteral("demo-tool"));
    EXPECT_EQ(tool->status(), SoftwareStatus::notInstalled);
    // isVisibleTo() asks whether the pane would show together with the detail, whatever the state
    // of the window itself.
    EXPECT_FALSE(page.view->detail()->terminal()->isVisibleTo(page.view->detail()));
    test::spin(std::chrono::milliseconds(100));
    page.view->grab().save(test::screenshotPath(QStringLiteral("software-not-installed.png")));

    ASSERT_TRUE(page.button("installButton"));
    EXPECT_EQ(page.button("installButton")->text(), QStringLiteral("安装"));
    page.button("installButton")->click();
    // A line from the middle of the output catches the installation while it still runs; after its
    // end neither the "安装中" status nor the cancel button could be checked.
    ASSERT_TRUE(
        test::waitUntil([&] { return page.vm().terminalOutput().contains(QStringLiteral("下载中 40%")); }));
    EXPECT_EQ(page.rowStatus(QStringLiteral("demo-tool")), QStringLiteral("安装中"));
    EXPECT_TRUE(page.view->detail()->terminal()->isVisibleTo(page.view->detail()));
    ASSERT_TRUE(page.button("cancelButton"));
    EXPECT_EQ(page.button("cancelButton")->text(), QStringLiteral("取消安装"));
    page.view->grab().save(test::screenshotPath(QStringLiteral("software-installing.png")));

    // The status alone is not enough: the operation must also be over, or the next press would
    // meet a busy controller.
    ASSERT_TRUE(test::waitUntil(
        [&] { return tool->status() == SoftwareStatus::installed && !page.vm().isOperating(); },
        std::chrono::seconds(20)));
    EXPECT_EQ(page.rowStatus(QStringLiteral("demo-tool")), QStringLiteral("已安装"));
    // The pane shows the output at its next frame.
    EXPECT_TRUE(test::waitUntil([&] {
        return page.view->detail()->terminal()->displayedText().contains(QStringLiteral("✅ 安装完成"));
    }));
    ASSERT_TRUE(page.button("startButton"));
    ASSERT_TRUE(page.button("uninstallButton"));
    test::spin(std::chrono::milliseconds(300));
    page.view->grab().save(test::screenshotPath(QStringLiteral("software-installed.png")));

    // "升级" with the demo's newer catalog version asks nothing and upgrades; here the probe
    // found no version, so the press opens the "已是最新版本" alert.
    page.button("upgradeButton")->click();
    // Either outcome is accepted. An alert is dismissed, an upgrade is awaited, and both ways lead
    // to an installed program with nothing running, which the uninstall step needs.
    if (page.view->detail()->isAlertShown(SoftwareDetailView::Alert::noUpgrade)) {
        QMessageBox* box = page.view->detail()->alertBox(SoftwareDetailView::Alert::noUpgrade);
        EXPECT_EQ(box->text(), QStringLiteral("已是最新版本"));
        box->buttons().first()->click();
        EXPECT_TRUE(test::waitUntil(
            [&] { return !page.view->detail()->isAlertShown(SoftwareDetailView::Alert::noUpgrade); }));
    } else {
        ASSERT_TRUE(test::waitUntil(
            [&] { return !page.vm().isOperating() && tool->status() == SoftwareStatus::installed; },
            std::chrono::seconds(20)));
    }

    page.button("uninstallButton")->click();
    ASSERT_TRUE(page.view->detail()->isAlertShown(SoftwareDetailView::Alert::uninstall));
    QMessageBox* confirm = page.view->detail()->alertBox(SoftwareDetailView::Alert::uninstall);
    EXPECT_EQ(confirm->text(), QStringLiteral("确认卸载"));
    EXPECT_EQ(confirm->informativeText(), QStringLiteral("确定要卸载 Demo Tool 吗？此操作不可撤销。"));
    // Searched by its label, because the order of the buttons in a message box depends on the
    // platform's style.
    QAbstractButton* uninstall = nullptr;
    for (QAbstractButton* b : confirm->buttons())
        if (b->text() == QStringLiteral("卸载"))
            uninstall = b;
    ASSERT_TRUE(uninstall);
    EXPECT_EQ(confirm->buttonRole(uninstall), QMessageBox::DestructiveRole);
    uninstall->click();
    ASSERT_TRUE(test::waitUntil(
        [&] { return tool->status() == SoftwareStatus::notInstalled && !page.vm().isOperating(); },
        std::chrono::seconds(20)));
    EXPECT_EQ(page.rowStatus(QStringLiteral("demo-tool")), QStringLiteral("未安装"));
    // None of the operations above may have left an error behind.
    EXPECT_FALSE(page.vm().errorMessage());
    EXPECT_TRUE(page.button("installButton"));
}

// Whatever the window's size, the 200 px column shows all five chips whole, inside it and
// apart: a click reaches each, and so do the arrow keys, in order across the rows.
TEST(SoftwareListView, EveryChipIsWholeAndReachableByMouseAndKeyboard) {
    for (const QSize size : {QSize(700, 600), QSize(1720, 1100)}) {
        SCOPED_TRACE(size.width());
        Page page;
        page.open();
        page.view->resize(size);
        // Needed for the focus checks with the arrow and Tab keys further down, as focus exists
        // only in the active window.
        QApplication::setActiveWindow(page.view.get());
        test::spin(std::chrono::milliseconds(50));
        auto* strip = page.view->findChild<QWidget*>(QStringLiteral("categoryChips"));
        ASSERT_TRUE(strip);
        QWidget* column = strip->parentWidget();
        EXPECT_EQ(column->width(), 200);
        const QList<CategoryChip*> chips = page.view->chips();
        ASSERT_EQ(chips.size(), 5);
        // Reads the state through accessibility, where the chips must appear as radio buttons with
        // exactly one checked. The checked flag is a bit field, hence the conversion to bool
        // before it is compared.
        auto checkedOnly = [&](int selected) {
            for (int i = 0; i < chips.size(); ++i) {
                SCOPED_TRACE(chips[i]->text().toStdString());
                QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(chips[i]);
                EXPECT_EQ(iface->role(), QAccessible::RadioButton);
                EXPECT_TRUE(iface->state().checkable);
                EXPECT_EQ(bool(iface->state().checked), i == selected);
                EXPECT_EQ(iface->text(QAccessible::Name), chips[i]->text());
            }
        };
        checkedOnly(0);

        // Each chip is compared with those placed before it, so every pair is checked once: five
        // chips make 0 + 1 + 2 + 3 + 4 = 10 comparisons.
        QList<QRect> placed;
        for (CategoryChip* chip : chips) {
            SCOPED_TRACE(chip->text().toStdString());
            ASSERT_TRUE(chip->isVisible());
            // The chip's corner is mapped into the column, because its own position counts from
            // its parent and not from the column.
            const QRect inColumn(chip->mapTo(column, QPoint(0, 0)), chip->size());
            EXPECT_TRUE(column->rect().contains(inColumn)) << "inside the column";
            EXPECT_TRUE(strip->rect().contains(QRect(chip->mapTo(strip, QPoint(0, 0)), chip->size())));
            EXPECT_GE(chip->width(), chip->sizeHint().width()) << "the label is not cut";
            for (const QRect& other : placed)
                EXPECT_FALSE(other.intersects(inColumn)) << "chips do not cover each other";
            placed.append(inColumn);
        }
        page.view->grab().save(
            test::screenshotPath(QStringLiteral("software-chips-%1.png").arg(size.width())));

        // A plain click on each chip, where it is drawn, selects it.
        for (int i = chips.size() - 1; i >= 0; --i) {
            // The loop runs backwards so that it ends on chip 0, the state checked after it.
            // childAt() is asked first because mouseClick() delivers to the given widget directly
            // and would succeed even if something else covered the chip.
            const QPoint centre = chips[i]->mapTo(page.view.get(), chips[i]->rect().center());
            EXPECT_EQ(page.view->childAt(centre), chips[i]);
            QTest::mouseClick(chips[i], Qt::LeftButton, Qt::NoModifier, chips[i]->rect().center());
            EXPECT_TRUE(chips[i]->isSelected()) << i;
        }
        checkedOnly(0);
        // "全部" is not a category of its own; it is expressed as no category at all.
        EXPECT_EQ(page.vm().selectedCategory(), std::nullopt);

        // The arrow keys move along the chips, across the rows, and select.
        chips.first()->setFocus(Qt::TabFocusReason);
        for (int i = 1; i < chips.size(); ++i) {
            // Right and Down both go one chip forward. For i = 1 to 4 the keys are Right, Down,
            // Right, Down, which ends on the last chip.
            QTest::keyClick(QApplication::focusWidget(), i % 2 ? Qt::Key_Right : Qt::Key_Down);
            EXPECT_EQ(QApplication::focusWidget(), chips[i]);
        }
        checkedOnly(4);
        EXPECT_EQ(page.vm().selectedCategory(), SoftwareCategory::framework);
        QTest::keyClick(chips.last(), Qt::Key_Right);
        EXPECT_EQ(QApplication::focusWidget(), chips.last()) << "the last one stays";
        // Space on the selected chip keeps it selected. Like a group of radio buttons, the
        // chips are one stop of Tab: the selected one.
        QTest::keyClick(chips.last(), Qt::Key_Space);
        checkedOnly(4);
        // From the chips, Tab backwards reaches the search field in one step. Tab forwards then
        // returns to the selected chip, here the last, and not to the first.
        QTest::keyClick(chips.last(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), page.view->searchField());
        QTest::keyClick(page.view->searchField(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), chips.last());
        // The way back mirrors the way there: for i = 3 down to 0 the keys are Left, Up, Left, Up.
        for (int i = int(chips.size()) - 2; i >= 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), i % 2 ? Qt::Key_Left : Qt::Key_Up);
            EXPECT_EQ(QApplication::focusWidget(), chips[i]);
        }
        checkedOnly(0);
        EXPECT_EQ(page.vm().selectedCategory(), std::nullopt);
    }
}

TEST(SoftwareListView, TheSearchBoxIsRingedWhileItsFieldHasTheFocus) {
    Page page;
    page.open();
    QApplication::setActiveWindow(page.view.get());
    auto* box = page.view->findChild<QWidget*>(QStringLiteral("searchBox"));
    ASSERT_TRUE(box);
    // The field may have the focus from opening the page, so it is taken away to get a state
    // without the ring to compare with.
    page.view->searchField()->clearFocus();
    // Focus changes can repaint through queued events, so these run before the edge is read from a
    // grab.
    QCoreApplication::processEvents();
    // The ring's colour on the box's left edge, half way down.
    auto edge = [&] { return box->grab().toImage().pixelColor(1, box->height() / 2); };
    EXPECT_NE(edge(), Theme::focusRing());
    page.view->searchField()->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(edge(), Theme::focusRing());
    // This time the focus moves on to another widget instead of being cleared, and the ring has to
    // go in that case too.
    page.view->chips().first()->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_NE(edge(), Theme::focusRing());
}

TEST(SoftwareListView, AccountSwitchNoticeOnce) {
    Page page;
    // Stored before open(), so that the page finds the mark when it loads.
    page.defaults->setValue(QStringLiteral("needsReconfigureSoftware"), true);
    page.open();
    ASSERT_TRUE(test::waitUntil([&] { return page.view->userSwitchedAlert() != nullptr; }));
    QMessageBox* box = page.view->userSwitchedAlert();
    EXPECT_EQ(box->text(), QStringLiteral("账号已切换"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("检测到登录账号发生变更，已停止相关服务并清除旧配置。请"
                                                     "对已安装的软件重新点击「配置」以使用当前账号。"));
    // Wide enough that the notice does not wrap after a few characters.
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_TRUE(label);
    // The smaller of 440 and the text's width on one line is required: a text 300 pixels wide
    // needs 300, one of 1200 needs 440 and wraps.
    EXPECT_GE(label->minimumWidth(),
              std::min(440, label->fontMetrics().horizontalAdvance(box->informativeText())));
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().first()->text(), QStringLiteral("我知道了"));
    box->buttons().first()->click();
    EXPECT_TRUE(test::waitUntil([&] { return !page.vm().showUserSwitchedAlert(); }));
    // The press also has to clear the stored mark, or a page opened later would show the notice
    // again.
    EXPECT_FALSE(page.defaults->value(QStringLiteral("needsReconfigureSoftware")).toBool());
}

TEST(SoftwareListView, TheAgentDetailPresentsTheQQSheetAndRereadsTheStateWhenItCloses) {
    Page page;
    page.open();
    page.home.write(QStringLiteral(".openclaw/openclaw.json"), "{}");
    // Written files do not reach the controller by themselves here; the state is read again on
    // request, after the configuration exists.
    page.vm().checkConfigStatus();
    test::SoftwareFields fields;
    fields.id = QStringLiteral("openclaw");
    fields.name = QStringLiteral("OpenClaw");
    fields.status = SoftwareStatus::installed;
    // The demo catalog has no entry with this id, so the detail is built directly from a made-up
    // item, on the page's own controller.
    SoftwareDetailView detail(test::makeSoftware(fields), page.view->viewModel());
    detail.resize(800, 700);
    detail.show();
    ASSERT_TRUE(
        test::waitUntil([&] { return !page.vm().agents().isQQBotConnected() && detail.isVisible(); }));

    QList<QString> requested;
    // Connected before the press, because the command is read from the signal straight afterwards,
    // without waiting.
    QObject::connect(&detail, &SoftwareDetailView::sheetRequested,
                     [&](SoftwareDetailView::Sheet, const QString& command) { requested.append(command); });
    detail.press(QStringLiteral("qqButton"));
    auto* sheet = detail.findChild<QQBotConnectView*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(requested, QList<QString>{QString()}) << "no catalog entry: the sheet's own default command";
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);

    // What the sheet set up is read again once it has closed, however it closed.
    page.home.write(QStringLiteral(".openclaw/qqbot/token"), "x");
    // The token file was written while the sheet was open, and reject() is the way of closing that
    // confirms nothing. The connected state must still be up to date as soon as the call returns.
    sheet->reject();
    EXPECT_TRUE(page.vm().agents().isQQBotConnected());
    // The sheet object itself may be destroyed later by the event loop, so its disappearance is
    // awaited.
    EXPECT_TRUE(test::waitUntil([&] { return detail.findChild<QQBotConnectView*>() == nullptr; }));
}

} // namespace
} // namespace kavoro
