/*
 * Checks the controller that loads the dashboard figures, against a dev service that answers HTTP
 * requests with prepared replies. A load first takes the program counts from the shared software
 * library, then asks for the balance and after that for the weekly usage, and each part handles
 * its failure in its own way. The first group of tests uses a library filled by hand with the
 * software load switched off. The second group starts with an empty store and lets the dashboard
 * load the catalog and run the detection, which it shares with the software page.
 */
#include "viewmodels/DashboardViewModel.h"

#include "support/TestLibrary.h"

#include "services/APIService.h"
#include "services/SoftwareStore.h"
#include "services/TokenAPIService.h"
#include "support/DevServiceProcess.h"
#include "support/TaskProbe.h"
#include "support/TestKeychain.h"
#include "support/TokenReplies.h"
#include "viewmodels/SoftwareListHarness.h"

#include <gtest/gtest.h>

namespace kavoro {
namespace {

using test::DevServiceProcess;
using namespace std::chrono_literals;

// The paths serve both to prepare replies and to count the requests received, so the two always
// refer to the same endpoint.
const QString balancePath = QStringLiteral("/api/v1/token/balance");
const QString weeklyPath = QStringLiteral("/api/v1/token/usage/weekly");
const QString catalogPath = QStringLiteral("/api/v1/software/catalog");

// A dashboard controller on the dev service, with a status store of its own.
struct Dashboard {
    // The order of the members matters, as they are initialised from top to bottom: api needs the
    // service and the keychain, tokens needs api, store needs the settings, and software needs
    // store.
    test::TemporarySettings defaults;
    test::TestKeychain keychain;
    // One service process serves all tests, so replies and recorded requests belong to it and not
    // to this object.
    DevServiceProcess& dev = DevServiceProcess::shared();
    APIService api{dev.origin() + QStringLiteral("/api/v1"), keychain};
    TokenAPIService tokens{api};
    SoftwareStore store{&defaults.settings()};
    test::TestLibrary software{store};

    // Signs in through the same keychain that api was given, before any controller is made.
    Dashboard() { dev.signIn(keychain); }

    std::shared_ptr<DashboardViewModel> make() {
        return std::make_shared<DashboardViewModel>(
            DashboardViewModel::Services{tokens, software.library, false});
    }

    // delayMs holds the reply back, which gives a test time to look at the state while a load is
    // waiting.
    void reply(const QString& path, int status, const QByteArray& body, int delayMs = 0) {
        DevServiceProcess::Reply r;
        r.path = path;
        r.status = status;
        r.body = body;
        r.delayMs = delayMs;
        // A reply is not used up by one request: a test may call this once and then load twice.
        dev.setReply(r);
    }
    void serveBalance(qint64 total, qint64 today) {
        reply(balancePath, 200,
              QStringLiteral(R"({"code":0,"message":"ok","data":{"totalBalance":%1,"usedToday":%2,)"
                             R"("usedThisMonth":77}})")
                  .arg(total)
                  .arg(today)
                  .toUtf8());
    }
    // The items are inserted as they are, so the caller supplies the whole JSON list with its
    // brackets.
    void serveWeekly(const QByteArray& items) {
        reply(weeklyPath, 200, R"({"code":0,"message":"ok","data":)" + items + "}");
    }

    void addItem(const QString& id, SoftwareStatus status) { software.add(id, id, status); }
};

QDateTime localDay(int year, int month, int day) {
    return QDate(year, month, day).startOfDay(Qt::LocalTime);
}

TEST(DashboardViewModel, StartsEmpty) {
    Dashboard d;
    const auto vm = d.make();
    EXPECT_EQ(vm->stats().installedCount, 0);
    EXPECT_EQ(vm->stats().runningCount, 0);
    EXPECT_EQ(vm->stats().tokenBalance, 0);
    EXPECT_EQ(vm->stats().usedToday, 0);
    EXPECT_TRUE(vm->stats().weeklyUsage.isEmpty());
    EXPECT_TRUE(vm->softwareList().isEmpty());
    // Making a controller sends nothing; requests begin with loadData.
    EXPECT_TRUE(d.dev.requests(balancePath).isEmpty());
}

// Every status except notInstalled counts as installed, including error and the busy ones, and
// just running counts as running. So running, stopped, error, installing and notInstalled give 4
// installed and 1 running.
TEST(DashboardViewModel, CountsOverEveryStatus) {
    using S = SoftwareStatus;
    const struct {
        const char* name;
        QList<S> statuses;
        qint64 installed;
        qint64 running;
    } cases[] = {
        {"no items", {}, 0, 0},
        {"running, stopped, error, installing, not installed",
         {S::running, S::stopped, S::error, S::installing, S::notInstalled},
         4,
         1},
        {"every status once", allSoftwareStatuses(), 7, 1},
        {"only not installed", {S::notInstalled, S::notInstalled}, 0, 0},
        {"busy statuses count as installed", {S::installing, S::uninstalling, S::upgrading}, 3, 0},
        {"two running", {S::running, S::running, S::installed}, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dashboard d;
        QStringList ids;
        for (int i = 0; i < c.statuses.size(); ++i) {
            ids << QStringLiteral("item-%1").arg(i);
            d.addItem(ids.last(), c.statuses[i]);
        }
        const auto vm = d.make();
        test::await(vm->loadData());
        EXPECT_EQ(vm->stats().installedCount, c.installed);
        EXPECT_EQ(vm->stats().runningCount, c.running);
        QStringList shown;
        for (const AISoftwarePtr& item : vm->softwareList())
            shown << item->id();
        // The list keeps the order in which the items were added.
        EXPECT_EQ(shown, ids);
        // The controller reads the shared list and never writes it.
        EXPECT_EQ(d.software.library.items().size(), c.statuses.size());
    }
}

TEST(DashboardViewModel, CountsAreShownBeforeTheBalanceArrives) {
    Dashboard d;
    d.addItem("a", SoftwareStatus::running);
    d.reply(balancePath, 200,
            R"({"code":0,"message":"ok","data":{"totalBalance":5000,"usedToday":10,"usedThisMonth":0}})",
            400);
    const auto vm = d.make();
    // The probe starts the load and returns without waiting for it, so the next lines see the
    // state in the middle of a load.
    auto load = test::probe(vm->loadData());
    // Checked without any waiting: the counts must be set in the part of the load that runs before
    // the delayed reply.
    EXPECT_EQ(vm->stats().installedCount, 1);
    EXPECT_EQ(vm->stats().runningCount, 1);
    EXPECT_EQ(vm->stats().tokenBalance, 0);
    ASSERT_TRUE(test::waitUntil([&] { return load->done; }));
    EXPECT_EQ(vm->stats().tokenBalance, 5000);
    // The weekly request follows the balance, never overtakes it.
    EXPECT_EQ(d.dev.requests(weeklyPath).size(), 1);
}

TEST(DashboardViewModel, BalanceOfTheLastSuccessStaysAfterAFailure) {
    const struct {
        const char* name;
        int status;
        QByteArray body;
    } failures[] = {
        {"server error", 500, "oops"},
        {"unauthorized", 401, "{}"},
        {"reply without data", 200, R"({"code":0,"message":"ok"})"},
        {"data null", 200, R"({"code":0,"message":"ok","data":null})"},
        {"undecodable", 200, "not json"},
        {"missing field", 200, R"({"code":0,"message":"ok","data":{"totalBalance":1}})"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        Dashboard d;
        d.serveBalance(2500000, 1500);
        const auto vm = d.make();
        test::await(vm->loadData());
        EXPECT_EQ(vm->stats().tokenBalance, 2500000);
        EXPECT_EQ(vm->stats().usedToday, 1500);

        // Clears the recorded requests as well as the replies, so the count below covers the
        // second load alone.
        d.dev.reset();
        d.reply(balancePath, f.status, f.body);
        test::await(vm->loadData());
        // Proves that the failing request was really sent. Without this, the unchanged figures
        // could also mean that nothing was loaded.
        EXPECT_EQ(d.dev.requests(balancePath).size(), 1);
        // In the missing field row the reply has a totalBalance of 1, and it is not taken over: a
        // reply is used whole or not at all.
        EXPECT_EQ(vm->stats().tokenBalance, 2500000);
        EXPECT_EQ(vm->stats().usedToday, 1500);

        // A new controller has no earlier success to keep.
        const auto fresh = d.make();
        test::await(fresh->loadData());
        EXPECT_EQ(fresh->stats().tokenBalance, 0);
        EXPECT_EQ(fresh->stats().usedToday, 0);
    }
}

TEST(DashboardViewModel, WeeklyRowsInReplyOrderWithUnparsableDatesDropped) {
    Dashboard d;
    // A date in another format costs its own row and not the whole list. A day with zero tokens is
    // real data and stays.
    d.serveWeekly(R"([{"date":"2024-05-01","tokens":10},{"date":"05/02/2024","tokens":20},)"
                  R"({"date":"2024-05-03","tokens":0}])");
    const auto vm = d.make();
    test::await(vm->loadData());
    const QList<DailyUsage> rows = vm->stats().weeklyUsage;
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].date, localDay(2024, 5, 1));
    EXPECT_EQ(rows[0].count, 10);
    EXPECT_EQ(rows[1].date, localDay(2024, 5, 3));
    EXPECT_EQ(rows[1].count, 0);
    EXPECT_NE(rows[0].id, rows[1].id);
}

// Rows pass through as the service sends them: not sorted, not merged, and not dropped for being
// zero. "2024-13-01" has the right form but no such month exists, so it is dropped like
// "yesterday".
TEST(DashboardViewModel, WeeklyRowTable) {
    const struct {
        const char* name;
        QByteArray items;
        QList<qint64> counts;
        QList<QDateTime> dates;
    } cases[] = {
        {"descending days stay descending",
         R"([{"date":"2024-05-03","tokens":3},{"date":"2024-05-02","tokens":2},{"date":"2024-05-01","tokens":1}])",
         {3, 2, 1},
         {localDay(2024, 5, 3), localDay(2024, 5, 2), localDay(2024, 5, 1)}},
        {"every day zero",
         R"([{"date":"2024-05-01","tokens":0},{"date":"2024-05-02","tokens":0},{"date":"2024-05-03","tokens":0},)"
         R"({"date":"2024-05-04","tokens":0},{"date":"2024-05-05","tokens":0},{"date":"2024-05-06","tokens":0},)"
         R"({"date":"2024-05-07","tokens":0}])",
         {0, 0, 0, 0, 0, 0, 0},
         {localDay(2024, 5, 1), localDay(2024, 5, 2), localDay(2024, 5, 3), localDay(2024, 5, 4),
          localDay(2024, 5, 5), localDay(2024, 5, 6), localDay(2024, 5, 7)}},
        {"duplicate days are not merged",
         R"([{"date":"2024-05-01","tokens":5},{"date":"2024-05-01","tokens":6}])",
         {5, 6},
         {localDay(2024, 5, 1), localDay(2024, 5, 1)}},
        {"an empty list", "[]", {}, {}},
        {"nothing parses", R"([{"date":"yesterday","tokens":5},{"date":"2024-13-01","tokens":6}])", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dashboard d;
        d.serveWeekly(c.items);
        const auto vm = d.make();
        test::await(vm->loadData());
        QList<qint64> counts;
        QList<QDateTime> dates;
        for (const DailyUsage& row : vm->stats().weeklyUsage) {
            counts << row.count;
            dates << row.date;
        }
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(dates, c.dates);
    }

    // Ten days give ten rows: no limit, no filling.
    Dashboard d;
    // The chart speaks of a week, yet the controller must not cut the list to seven rows.
    d.serveWeekly(test::weeklyUsageList(10));
    const auto vm = d.make();
    test::await(vm->loadData());
    EXPECT_EQ(vm->stats().weeklyUsage.size(), 10);
}

TEST(DashboardViewModel, AFailedWeeklyLoadEmptiesTheChartAndRowsAreNewEachLoad) {
    Dashboard d;
    d.serveWeekly(R"([{"date":"2024-05-01","tokens":10}])");
    const auto vm = d.make();
    test::await(vm->loadData());
    ASSERT_EQ(vm->stats().weeklyUsage.size(), 1);
    const QUuid first = vm->stats().weeklyUsage[0].id;
    test::await(vm->loadData());
    ASSERT_EQ(vm->stats().weeklyUsage.size(), 1);
    // The same day with the same count gets a new id in the second load, so a row id cannot be
    // used to follow a day from one load to the next.
    EXPECT_NE(vm->stats().weeklyUsage[0].id, first);

    d.dev.reset();
    d.reply(weeklyPath, 502, "");
    test::await(vm->loadData());
    // The balance keeps its last good value after a failure, but the weekly rows are cleared. The
    // chart then has nothing to draw instead of showing old days.
    EXPECT_TRUE(vm->stats().weeklyUsage.isEmpty());
}

TEST(DashboardViewModel, ALoadOutlivesItsPage) {
    Dashboard d;
    d.reply(balancePath, 200,
            R"({"code":0,"message":"ok","data":{"totalBalance":9,"usedToday":1,"usedThisMonth":1}})", 300);
    auto vm = d.make();
    std::weak_ptr<DashboardViewModel> weak = vm;
    auto load = test::probe(vm->loadData());
    // Gives up the test's own reference while the balance reply is still delayed. The controller
    // must stay alive because the running load holds it; otherwise the load would resume on a
    // destroyed object.
    vm.reset();
    EXPECT_FALSE(weak.expired());
    ASSERT_TRUE(test::waitUntil([&] { return load->done; }));
    EXPECT_FALSE(load->error);
    // The load must also let go when it ends, or every page that is left early would keep its
    // controller in memory.
    EXPECT_TRUE(weak.expired());
    // The load goes on to its second request even though no page is there any more.
    EXPECT_EQ(d.dev.requests(weeklyPath).size(), 1);
}

// The dashboard on a fresh launch: the software page has not loaded, the store's list is
// empty, and the programs are on the machine.
class DashboardSoftwareLoadTest : public testing::Test {
protected:
    // Must come before api, which takes the service origin and the keychain from it.
    test::SoftwareListHarness h;
    APIService api{h.dev.origin() + QStringLiteral("/api/v1"), h.keychain};
    TokenAPIService tokens{api};

    // Detection goes by the command: the first entry prints a path, `false` fails and prints
    // nothing, and the third prints the home directory if it exists. Two of the three programs are
    // therefore found.
    void SetUp() override {
        h.dev.signIn(h.keychain);
        SoftwareCatalogEntry installed = test::catalogEntry("installed-tool", "Installed Tool");
        installed.detectCommand = QStringLiteral("echo /usr/local/bin/installed-tool");
        SoftwareCatalogEntry missing = test::catalogEntry("missing-tool", "Missing Tool");
        missing.detectCommand = QStringLiteral("false");
        SoftwareCatalogEntry other = test::catalogEntry("other-tool", "Other Tool");
        other.detectCommand = QStringLiteral("test -d \"$HOME\" && echo \"$HOME\"");
        h.serveCatalog({installed, missing, other});
    }

    std::shared_ptr<DashboardViewModel> make() {
        // The last setting is left at its default, which lets the dashboard load the software list
        // itself. The Dashboard struct above passes false there.
        return std::make_shared<DashboardViewModel>(DashboardViewModel::Services{tokens, *h.library});
    }
};

TEST_F(DashboardSoftwareLoadTest, AnEmptyStoreIsFilledByTheSoftwareLoadOnce) {
    ASSERT_TRUE(h.library->items().isEmpty());
    const auto vm = make();
    test::await(vm->loadData());
    QStringList ids;
    for (const AISoftwarePtr& item : vm->softwareList())
        ids << item->id();
    EXPECT_EQ(ids, (QStringList{"installed-tool", "missing-tool", "other-tool"}));
    EXPECT_EQ(vm->stats().installedCount, 2);
    EXPECT_EQ(vm->stats().runningCount, 0);
    EXPECT_EQ(h.library->items().size(), 3);

    // The list is filled now: later loads only read it.
    test::await(vm->loadData());
    // A new controller on the same library, so what prevents another request is the filled library
    // and not something remembered by one controller.
    test::await(make()->loadData());
    EXPECT_EQ(h.dev.requests(catalogPath).size(), 1);
}

TEST_F(DashboardSoftwareLoadTest, TheTilesShowOnceTheCatalogIsMergedAndFollowTheDetection) {
    // Detection waits for the test's signal (20 s at most), so the list can be seen while it runs.
    SoftwareCatalogEntry slow = test::catalogEntry("slow-tool", "Slow Tool");
    // The loop ends when the file `go` appears in the home or the tries run out, and the path is
    // printed in both cases. A test that never writes the file would be slow but would not hang.
    slow.detectCommand =
        QStringLiteral("for i in {1..400}; do [[ -e $HOME/go ]] && break; sleep 0.05; done; echo /bin/slow");
    h.serveCatalog({slow});
    const auto vm = make();
    auto load = test::probe(vm->loadData());
    ASSERT_TRUE(test::waitUntil([&] { return vm->softwareList().size() == 1; }));
    // The pointer is kept so that the check after the detection can tell an updated item from a
    // replaced one.
    const AISoftwarePtr tile = vm->softwareList().first();
    EXPECT_FALSE(load->done);
    EXPECT_EQ(tile->status(), SoftwareStatus::notInstalled);

    // Lets the detection command finish.
    h.home.write(QStringLiteral("go"), {});
    ASSERT_TRUE(test::waitUntil([&] { return load->done; }));
    // The same item, now with its detected status, and the counts of the end.
    EXPECT_EQ(vm->softwareList().first(), tile);
    EXPECT_EQ(tile->status(), SoftwareStatus::installed);
    EXPECT_EQ(vm->stats().installedCount, 1);
}

TEST_F(DashboardSoftwareLoadTest, TheAccountChangeNoticeIsLeftForTheSoftwarePage) {
    // Set before the dashboard loads, since that load fills the library the software page uses. If
    // it cleared the notice on the way, the page would have nothing left to show.
    h.defaults->setValue("needsReconfigureSoftware", true);
    test::await(make()->loadData());
    EXPECT_TRUE(h.defaults->value("needsReconfigureSoftware").toBool());

    const auto softwarePage = h.make();
    test::await(softwarePage->loadData());
    EXPECT_TRUE(softwarePage->showUserSwitchedAlert());
    // Showing the alert uses the notice up, so the flag is cleared by the software page's load.
    EXPECT_FALSE(h.defaults->value("needsReconfigureSoftware").toBool());
}

// Every probe leaves a line in the home's log, so a test counts the detections of a launch.
QList<SoftwareCatalogEntry> loggedCatalog() {
    QList<SoftwareCatalogEntry> catalog;
    for (const char* id : {"a", "b", "c"}) {
        SoftwareCatalogEntry e = test::catalogEntry(id);
        // `>>` appends, so each run of the command adds one line and repeated detections add up.
        // The one arg call fills both places marked %1.
        e.detectCommand = QStringLiteral("print %1 >> $HOME/detected.log; print /bin/%1").arg(id);
        catalog << e;
    }
    return catalog;
}

TEST_F(DashboardSoftwareLoadTest, TheLaunchsLoadServesTheSoftwarePagesFirstVisit) {
    h.serveCatalog(loggedCatalog());
    // Reads the log anew at each call. The empty part after the last newline is skipped, so the
    // result is the number of detections so far.
    const auto detected = [&] { return h.readHome("detected.log").split('\n', Qt::SkipEmptyParts).size(); };
    struct Case {
        const char* name;
        bool visitWhileItRuns;
    };
    // The visit comes once after the dashboard's load has ended and once in the middle of it,
    // because the sharing has to work in both situations.
    for (const Case c : {Case{"visit after the load", false}, Case{"visit while it runs", true}}) {
        SCOPED_TRACE(c.name);
        h.relaunch();
        // Emptied for each case, since lines from the case before would be counted too.
        h.home.write(QStringLiteral("detected.log"), {});
        h.serveCatalog(loggedCatalog());
        const auto dashboard = make();
        auto dashboardLoad = test::probe(dashboard->loadData());
        // Declared outside the branches because the page is opened either before or after the
        // wait, and is read after both.
        std::shared_ptr<SoftwareListViewModel> page;
        std::shared_ptr<test::TaskProbe<void>> pageLoad;
        if (c.visitWhileItRuns) {
            page = h.make();
            pageLoad = test::probe(page->loadData());
        }
        ASSERT_TRUE(test::waitUntil([&] { return dashboardLoad->done; }, 30s));
        if (!c.visitWhileItRuns) {
            page = h.make();
            pageLoad = test::probe(page->loadData());
        }
        ASSERT_TRUE(test::waitUntil([&] { return pageLoad->done; }, 30s));
        // One catalog request and one detection for both pages.
        EXPECT_EQ(h.dev.requests(catalogPath).size(), 1);
        // Three programs with one detection each; a second detection for the page would give 6.
        EXPECT_EQ(detected(), 3);
        EXPECT_EQ(dashboard->stats().installedCount, 3);
        ASSERT_EQ(page->library().items().size(), 3);
        // Compares addresses: the page must work on the very same library, not on one with equal
        // content.
        EXPECT_EQ(&page->library(), h.library) << "the same items";
        EXPECT_EQ(page->library().catalog().size(), 3);
        EXPECT_EQ(page->library().items().first()->status(), SoftwareStatus::installed);

        // Only the first visit: the next one loads afresh, as every visit does.
        test::await(h.make()->loadData());
        EXPECT_EQ(h.dev.requests(catalogPath).size(), 2);
        // The second detection adds three more lines to the same log, 3 + 3 = 6.
        EXPECT_EQ(detected(), 6);
    }
}

TEST_F(DashboardSoftwareLoadTest, WithoutTheSoftwareLoadAnEmptyStoreGivesZero) {
    const auto vm =
        std::make_shared<DashboardViewModel>(DashboardViewModel::Services{tokens, *h.library, false});
    test::await(vm->loadData());
    EXPECT_TRUE(vm->softwareList().isEmpty());
    EXPECT_EQ(vm->stats().installedCount, 0);
    // With the software load switched off the empty store is accepted as it is, and the catalog is
    // not even asked for.
    EXPECT_TRUE(h.dev.requests(catalogPath).isEmpty());
}

} // namespace
} // namespace kavoro
