/*
 * Checks the one software library that the list view models share: its catalog, its items and the
 * records it keeps in the store. A load takes the catalog from the server, a resource file or the
 * built-in entries, merges it into the existing items and then refreshes their statuses by
 * detection and process checks. A test serves a catalog through the harness h, loads through a
 * view model and reads the result from the library or the store. Since items survive from load to
 * load, the order of loads within a test matters.
 */
#include "services/SoftwareLibrary.h"

#include "support/TaskProbe.h"
#include "viewmodels/SoftwareListHarness.h"

#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kavoro;
using namespace std::chrono_literals;

namespace {

class SoftwareLibraryTest : public testing::Test {
protected:
    test::SoftwareListHarness h;
    std::shared_ptr<SoftwareListViewModel> vm = h.make();

    QStringList ids(const QList<AISoftwarePtr>& list) {
        QStringList result;
        for (const AISoftwarePtr& i : list)
            result << i->id();
        return result;
    }
    QStringList catalogIds() {
        QStringList result;
        for (const SoftwareCatalogEntry& e : vm->library().catalog())
            result << e.id;
        return result;
    }
};

} // namespace

TEST_F(SoftwareLibraryTest, TheFirstSourceThatYieldsAListWins) {
    SoftwareCatalogEntry bad = test::catalogEntry("bad");
    // Without installCommand the entry is not accepted. One such entry spoils the whole file:
    // "fine" stands before it and is still not listed.
    QJsonObject badJson = bad.toJson();
    badJson.remove("installCommand");
    const QByteArray oneBadEntry = "[" + QJsonDocument(test::catalogEntry("fine").toJson()).toJson() + "," +
                                   QJsonDocument(badJson).toJson() + "]";
    struct Case {
        const char* name;
        int status;
        QByteArray serverBody;
        // Unset means that no file is written, while an empty array of bytes gives a file of
        // length 0.
        std::optional<QByteArray> resource;
        QStringList expected;
    };
    const QByteArray serverList =
        R"({"code":0,"message":"ok","data":)" +
        test::SoftwareListHarness::catalogJson({test::catalogEntry("from-server")}) + "}";
    const QByteArray emptyList = R"({"code":0,"message":"ok","data":[]})";
    const QByteArray resourceList = test::SoftwareListHarness::catalogJson(
        {test::catalogEntry("from-file-1"), test::catalogEntry("from-file-2")});
    // An empty list from the server counts as no answer and passes on to the file, but an empty
    // array in the file is a valid list and leaves the library empty. Text that is not JSON, an
    // object in place of an array and a file of length 0 lead on to the built-in entries.
    const Case cases[] = {
        {"server list", 200, serverList, resourceList, {"from-server"}},
        {"server empty, file", 200, emptyList, resourceList, {"from-file-1", "from-file-2"}},
        {"server down, no file", 500, "oops", std::nullopt, {"openclaw", "hermes"}},
        {"server empty, file empty array", 200, emptyList, "[]", {}},
        {"server down, file not JSON", 500, "oops", "{not json", {"openclaw", "hermes"}},
        {"server down, file an object", 500, "oops", R"({"id": "x"})", {"openclaw", "hermes"}},
        {"server down, one bad entry", 500, "oops", oneBadEntry, {"openclaw", "hermes"}},
        {"server down, empty file", 500, "oops", "", {"openclaw", "hermes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file of the previous case would otherwise answer in a case that wants none.
        QFile::remove(h.resourceDir.filePath("SoftwareCatalog.json"));
        if (c.resource)
            h.resourceDir.write("SoftwareCatalog.json", *c.resource);
        h.serveCatalogReply(c.status, c.serverBody);
        // A new view model, but the same library as before: the items of the previous case must be
        // gone after this load.
        auto controller = h.make();
        test::await(controller->loadData());
        QStringList got;
        for (const SoftwareCatalogEntry& e : controller->library().catalog())
            got << e.id;
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(ids(controller->library().items()), c.expected);
        EXPECT_EQ(ids(h.library->items()), c.expected);
    }
}

TEST_F(SoftwareLibraryTest, FirstRunWithoutServiceOrFileGivesTheBuiltInAgents) {
    h.serveCatalogReply(503, "down");
    test::await(vm->loadData());
    ASSERT_EQ(vm->library().items().size(), 2);
    EXPECT_EQ(vm->library().items()[0]->name(), "OpenClaw");
    EXPECT_EQ(vm->library().items()[1]->name(), "Hermes Agent");
    // The list is the store's list: the same objects.
    EXPECT_EQ(vm->library().items(), h.library->items());
}

TEST_F(SoftwareLibraryTest, MergeKeepsObjectsAppendsNewIdsAndDropsRemovedOnes) {
    SoftwareCatalogEntry a = test::catalogEntry("a", "Alpha");
    a.version = "1.0";
    const SoftwareCatalogEntry b = test::catalogEntry("b", "Beta");
    const SoftwareCatalogEntry c = test::catalogEntry("c", "Gamma");
    h.load(*vm, {a, b, c});
    ASSERT_EQ(ids(vm->library().items()), (QStringList{"a", "b", "c"}));
    // Kept so that the second load can be checked for the same objects, not just equal ones.
    const AISoftwarePtr alpha = h.item("a");
    const AISoftwarePtr gamma = h.item("c");
    // The local version is kept apart from the catalog's: after the merge version() is still 0.9
    // while latestVersion() follows the entry to 1.1.
    alpha->setVersion("0.9");

    // Reordered, "b" gone, "d" new at the front, "a" with a new version and name.
    SoftwareCatalogEntry a2 = a;
    a2.version = "1.1";
    a2.name = "Alpha 2";
    a2.installCommand = "echo new";
    const SoftwareCatalogEntry d = test::catalogEntry("d", "Delta");
    // A later controller (the page shown again) sees the same objects.
    auto again = h.make();
    h.load(*again, {d, c, a2});

    // Items that stay keep their places and new ones go to the end, so a catalog of d, c, a gives
    // the items a, c, d. The catalog itself takes the new order.
    EXPECT_EQ(ids(again->library().items()), (QStringList{"a", "c", "d"}));
    EXPECT_EQ(h.item("a"), alpha);
    EXPECT_EQ(h.item("c"), gamma);
    EXPECT_EQ(alpha->latestVersion(), "1.1");
    EXPECT_EQ(alpha->version(), "0.9");
    EXPECT_EQ(alpha->name(), "Alpha 2");
    EXPECT_EQ(alpha->entry().installCommand, "echo new");
    EXPECT_EQ(catalogIds(), (QStringList{"d", "c", "a"})); // one catalog for every page
}

TEST_F(SoftwareLibraryTest, DuplicateIdsGiveOneItemWithTheLastEntrysFields) {
    SoftwareCatalogEntry first = test::catalogEntry("dup", "First");
    first.category = SoftwareCategory::runtime;
    SoftwareCatalogEntry second = test::catalogEntry("dup", "Second");
    second.category = SoftwareCategory::model;
    second.description = "second description";
    h.load(*vm, {first, second});
    ASSERT_EQ(vm->library().items().size(), 1);
    const AISoftwarePtr item = vm->library().items()[0];
    EXPECT_EQ(item->name(), "Second");
    EXPECT_EQ(item->category(), SoftwareCategory::model);
    EXPECT_EQ(item->softwareDescription(), "second description");
    // Only the items are merged by id; the catalog keeps both entries.
    EXPECT_EQ(vm->library().catalog().size(), 2);
}

TEST_F(SoftwareLibraryTest, NewItemsStartFromTheirStoredRecords) {
    SoftwareStore::StatusRecord busy;
    busy.status = SoftwareStatus::installing;
    busy.version = "0.1";
    SoftwareStore::StatusRecord gone;
    gone.status = SoftwareStatus::installed;
    gone.version = "9";
    // Records written by an earlier run.
    h.store.save(AISoftware(test::catalogEntry("busy"), busy));
    h.store.save(AISoftware(test::catalogEntry("gone"), gone));
    SoftwareCatalogEntry busyEntry = test::catalogEntry("busy");
    // Exit 1 means not installed. A refresh leaves busy items alone, so the stored installing has
    // to be dropped when the item is created, or it would outlast this load.
    busyEntry.detectCommand = "exit 1";
    h.load(*vm, {busyEntry, test::catalogEntry("fresh")});

    const AISoftwarePtr item = h.item("busy");
    ASSERT_TRUE(item);
    // A busy status of an earlier run has no owner any more: detection decides it.
    EXPECT_EQ(item->status(), SoftwareStatus::notInstalled);
    // The status is decided anew, but the stored version stays; an item that is not installed is
    // not asked for its version.
    EXPECT_EQ(item->version(), "0.1");
    EXPECT_EQ(h.item("fresh")->status(), SoftwareStatus::notInstalled);
    // A record of an id no longer in the catalog stays stored.
    EXPECT_EQ(h.storedStatus("gone"), SoftwareStatus::installed);
}

TEST_F(SoftwareLibraryTest, StatusRefreshFromDetectionAndProcessChecks) {
    // "stable-diffusion" runs while a process named DiffusionBee runs.
    const auto app = h.runProcessNamed("DiffusionBee");
    ASSERT_EQ(app->state(), QProcess::Running);

    struct Case {
        const char* id;
        const char* detect;
        SoftwareStatus before;
        SoftwareStatus after;
        // Whether the second load writes a record; those of the first load are wiped.
        bool saved;
    };
    // Detection decides before the process check: DiffusionBee runs, yet a failed detection makes
    // its item notInstalled. When the program is found, stopped and error both become installed.
    // Busy items are neither changed nor saved, whereas an unchanged status is still written, as
    // x-same shows.
    const Case cases[] = {
        {"stable-diffusion", "exit 1", SoftwareStatus::installed, SoftwareStatus::notInstalled, true},
        {"x-stopped", "echo yes", SoftwareStatus::stopped, SoftwareStatus::installed, true},
        {"x-error", "echo yes", SoftwareStatus::error, SoftwareStatus::installed, true},
        {"x-busy", "echo yes", SoftwareStatus::installing, SoftwareStatus::installing, false},
        {"x-upgrading", "exit 1", SoftwareStatus::upgrading, SoftwareStatus::upgrading, false},
        {"x-same", "exit 1", SoftwareStatus::notInstalled, SoftwareStatus::notInstalled, true},
    };
    QList<SoftwareCatalogEntry> catalog;
    for (const Case& c : cases) {
        SoftwareCatalogEntry e = test::catalogEntry(c.id);
        e.detectCommand = "exit 1";
        catalog << e;
    }
    h.load(*vm, catalog);
    // Pending records are written out first; a write still waiting could bring them back after the
    // key is removed and hide which ones the second load saved.
    ASSERT_TRUE(h.store.flush());
    h.defaults->remove("ai_software_status_v1");
    catalog.clear();
    for (const Case& c : cases) {
        h.item(c.id)->setStatus(c.before);
        SoftwareCatalogEntry e = test::catalogEntry(c.id);
        e.detectCommand = c.detect;
        catalog << e;
    }
    h.load(*vm, catalog);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(h.item(c.id)->status(), c.after);
        EXPECT_EQ(h.storedStatus(c.id).has_value(), c.saved);
    }

    // Installed and running.
    SoftwareCatalogEntry running = test::catalogEntry("stable-diffusion");
    running.detectCommand = "echo /Applications/DiffusionBee.app";
    h.load(*vm, {running});
    EXPECT_EQ(h.item("stable-diffusion")->status(), SoftwareStatus::running);
    app->kill();
    app->waitForFinished();
}

TEST_F(SoftwareLibraryTest, VersionRefreshProbesOnlyItemsWithAnInstalledProgram) {
    // Leaves a line in ~/probes when it runs, which shows whether a version was asked for at all.
    h.writeTool("crewai", "#!/bin/sh\necho 'crewai 5.0'\necho probed >> ~/probes\n");
    h.writeTool("ollama", "#!/bin/sh\nexit 0\n"); // empty output
    SoftwareCatalogEntry crewai = test::catalogEntry("crewai");
    crewai.detectCommand = "exit 1";
    SoftwareCatalogEntry ollama = test::catalogEntry("ollama");
    ollama.detectCommand = "exit 1";
    h.load(*vm, {crewai, ollama});
    const AISoftwarePtr item = h.item("crewai");
    const AISoftwarePtr other = h.item("ollama");
    other->setVersion("0.1.2");
    other->setStatus(SoftwareStatus::installed);

    for (SoftwareStatus s : {SoftwareStatus::notInstalled, SoftwareStatus::error, SoftwareStatus::installing,
                             SoftwareStatus::uninstalling, SoftwareStatus::upgrading}) {
        SCOPED_TRACE(rawValue(s).toStdString());
        item->setStatus(s);
        test::await(vm->library().detectLocalVersions());
        EXPECT_EQ(item->version(), "");
    }
    EXPECT_EQ(h.readHome("probes"), "<missing>");
    ASSERT_TRUE(h.store.flush());
    h.defaults->remove("ai_software_status_v1");
    for (SoftwareStatus s : {SoftwareStatus::installed, SoftwareStatus::running, SoftwareStatus::stopped}) {
        SCOPED_TRACE(rawValue(s).toStdString());
        item->setStatus(s);
        // Cleared so that a version can only come from this round's probe.
        item->setVersion("");
        test::await(vm->library().detectLocalVersions());
        EXPECT_EQ(item->version(), "crewai 5.0");
    }
    // An empty answer keeps the earlier version and saves nothing.
    EXPECT_EQ(other->version(), "0.1.2");
    EXPECT_FALSE(h.storedStatus("ollama").has_value());
    // Saving a found version writes the status with it, so the record holds stopped, the status of
    // the last round.
    EXPECT_EQ(h.storedStatus("crewai"), SoftwareStatus::stopped);
}

TEST_F(SoftwareLibraryTest, AVisitWhileALoadRunsJoinsItInsteadOfRunningItAgain) {
    QList<SoftwareCatalogEntry> catalog;
    for (const char* id : {"a", "b", "c"}) {
        SoftwareCatalogEntry e = test::catalogEntry(id);
        // arg() fills both places of %1, so "a" logs a line and prints /bin/a. One line in the log
        // is one detection.
        e.detectCommand = QStringLiteral("print %1 >> $HOME/detected.log; print /bin/%1").arg(id);
        catalog << e;
    }
    h.serveCatalog(catalog);
    const auto detected = [&] { return h.readHome("detected.log").split('\n', Qt::SkipEmptyParts).size(); };

    // Three visits in quick succession: one catalog request, one detection of each entry.
    const auto second = h.make();
    const auto third = h.make();
    // probe starts a load without waiting for its end, so the second and third visits find the
    // first still under way.
    auto first = test::probe(vm->loadData());
    auto joined = test::probe(second->loadData());
    auto joinedLater = test::probe(third->loadData());
    ASSERT_TRUE(test::waitUntil([&] { return first->done && joined->done && joinedLater->done; }, 30s));
    EXPECT_EQ(h.dev.requests("/api/v1/software/catalog").size(), 1);
    // Three entries detected once; three separate loads would give 9.
    EXPECT_EQ(detected(), 3);
    for (const auto& controller : {vm, second, third}) {
        EXPECT_EQ(ids(controller->library().items()), (QStringList{"a", "b", "c"}));
        EXPECT_EQ(controller->library().catalog().size(), 3);
        EXPECT_EQ(&controller->library(), h.library) << "the same objects";
        EXPECT_EQ(controller->library().items().first()->status(), SoftwareStatus::installed);
    }

    // Once it has ended, the next visit loads afresh.
    h.serveCatalog(catalog);
    test::await(h.make()->loadData());
    EXPECT_EQ(h.dev.requests("/api/v1/software/catalog").size(), 1) << "counted since the new reply";
    // 3 from the joined loads and 3 from this one: a finished load is not reused.
    EXPECT_EQ(detected(), 6);
}

TEST_F(SoftwareLibraryTest, ALoadOutlivesThePageThatStartedItAndServesTheVisitThatJoinedIt) {
    const QList<SoftwareCatalogEntry> catalog{test::catalogEntry("a"), test::catalogEntry("b")};
    h.dev.reset();
    test::DevServiceProcess::Reply slow;
    slow.path = QStringLiteral("/api/v1/software/catalog");
    slow.body = R"({"code":0,"message":"ok","data":)" + test::SoftwareListHarness::catalogJson(catalog) + "}";
    // Holds the request open long enough for the page to go while its load is still waiting.
    slow.delayMs = 400;
    h.dev.setReply(slow);

    // A controller nothing keeps alive: its page goes while the catalog request runs.
    auto gone = std::make_unique<SoftwareListViewModel>(h.services());
    auto goneLoad = test::probe(gone->loadData());
    auto joined = test::probe(vm->loadData());
    // Destroys the view model at once. The load must not depend on it: its own task still ends,
    // and the visit that joined gets the list.
    gone.reset();
    ASSERT_TRUE(test::waitUntil([&] { return goneLoad->done && joined->done; }, 30s));
    EXPECT_EQ(ids(vm->library().items()), (QStringList{"a", "b"}));
    EXPECT_EQ(catalogIds(), (QStringList{"a", "b"}));
    EXPECT_EQ(h.dev.requests("/api/v1/software/catalog").size(), 1) << "one request for both";
}

TEST_F(SoftwareLibraryTest, AnIdTheLibraryDoesNotKnowHasNoCommand) {
    SoftwareCatalogEntry known = test::catalogEntry("known");
    // Any of these commands would create ~/ran, so the file shows whether an unknown id had
    // borrowed the entry of the known one.
    known.installCommand = known.uninstallCommand = known.upgradeCommand = known.startCommand =
        known.stopCommand = "touch ~/ran";
    h.load(*vm, {known});
    SoftwareLibrary& library = *h.library;
    QStringList output;
    const auto onOutput = [&](const QString& text) { output << text; };
    const auto expectFailure = [&](QCoro::Task<void> task, const InstallError& expected) {
        try {
            test::await(std::move(task));
            ADD_FAILURE() << "no failure for " << expected.displayText().toStdString();
        } catch (const InstallError& e) {
            EXPECT_EQ(e, expected);
        }
    };
    expectFailure(library.install("unknown", onOutput), InstallError::noInstallCommand());
    expectFailure(library.upgrade("unknown", onOutput), InstallError::noUpgradeCommand());
    expectFailure(library.uninstall("unknown", onOutput), InstallError::noUninstallCommand());
    expectFailure(library.start("unknown", onOutput), InstallError::noStartCommand());
    try {
        test::await(library.stop("unknown", onOutput));
        ADD_FAILURE() << "no failure for stop";
    } catch (const InstallError& e) {
        EXPECT_EQ(e, InstallError::noStopCommand());
    }
    test::spin(100ms);
    EXPECT_TRUE(output.isEmpty());
    EXPECT_FALSE(QFile::exists(h.home.filePath("ran")));
    EXPECT_EQ(h.item("known")->status(), SoftwareStatus::notInstalled);
}

TEST_F(SoftwareLibraryTest, DependenciesAreTheEntriesTheCatalogLists) {
    SoftwareCatalogEntry present = test::catalogEntry("present", "Present");
    present.detectCommand = "print /usr/bin/present";
    SoftwareCatalogEntry absent = test::catalogEntry("absent", "Absent");
    absent.detectCommand = "exit 1";
    struct Case {
        const char* name;
        QStringList dependencies;
        std::optional<InstallError> failure;
    };
    // A dependency is looked up in the catalog by id. One that is not listed is passed over; one
    // that is listed must be detected, and the error carries its name, Absent, not its id.
    const Case cases[] = {
        {"an id the catalog does not list is skipped", {"not-in-catalog", "present"}, std::nullopt},
        {"a listed one that is missing stops the install",
         {"present", "absent"},
         InstallError::missingDependency("Absent")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoftwareCatalogEntry target = test::catalogEntry("target");
        target.installCommand = "print done";
        target.dependencies = c.dependencies;
        // The first case leaves target installed, and the second expects notInstalled after its
        // refused install, so the status refresh in this load has to reset it.
        h.load(*vm, {present, absent, target});
        std::optional<InstallError> failure;
        try {
            test::await(h.library->install("target", [](const QString&) {}));
        } catch (const InstallError& e) {
            failure = e;
        }
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(h.item("target")->status(),
                  c.failure ? SoftwareStatus::notInstalled : SoftwareStatus::installed);
        EXPECT_EQ(h.storedStatus("target"), h.item("target")->status());
    }
}

TEST_F(SoftwareLibraryTest, ALargeRefreshLetsTheEventLoopRunWhileItAppliesTheStatuses) {
    // Every entry is found, so every item's status changes in the refresh.
    QList<SoftwareCatalogEntry> catalog;
    for (int i = 0; i < 2000; ++i) {
        SoftwareCatalogEntry e = test::catalogEntry(QStringLiteral("p%1").arg(i));
        e.detectCommand = "print found";
        catalog << e;
    }
    h.serveCatalog(catalog);
    // Creates the items without refreshing their statuses, so the handlers connected below see the
    // one change that the refresh makes.
    h.library->mergeCatalog(catalog);

    // The turns of the event loop, counted by a timer that fires whenever the loop runs.
    int turns = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start();
    QList<int> turnOfChange;
    // The ticker as context ends the connections when it is destroyed. The items outlive this
    // test's locals, and a later signal would otherwise reach dead variables.
    for (const AISoftwarePtr& item : h.library->items())
        QObject::connect(item.get(), &AISoftware::statusChanged, &ticker, [&] { turnOfChange << turns; });

    test::await(h.library->detectAllStatus());
    ASSERT_EQ(turnOfChange.size(), 2000);
    // Each change notes the turn it happened in. Were they applied in one go, first and last would
    // be the same number, for example 5 and 5; a larger last means that the loop ran in between.
    EXPECT_LT(turnOfChange.first(), turnOfChange.last()) << "applied in one step";
    for (const AISoftwarePtr& item : h.library->items())
        ASSERT_EQ(item->status(), SoftwareStatus::installed);
    EXPECT_EQ(h.storedStatus("p1999"), SoftwareStatus::installed);
}
