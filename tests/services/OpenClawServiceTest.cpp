#include "services/OpenClawService.h"

#include "services/OpenClawCommands.h"
#include "services/ShellService.h"
#include "support/OpenClawStandIn.h"
#include "support/TestSupport.h"
#include "utilities/FileError.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace kavoro;

namespace {

class OpenClawServiceTest : public testing::Test {
protected:
    // The order of these members matters: the shell is built from the home's path and the service
    // keeps using both, so they must be constructed before it and destroyed after it.
    test::TemporaryHome home;
    ShellService shell{home.path()};
    OpenClawService service{[this] { return home.path(); }, &shell};

    QByteArray read(const QString& relative) {
        QFile file(home.filePath(relative));
        // The marker text keeps a file that cannot be opened apart from one that is there but
        // empty, so a comparison with expected bytes fails visibly.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

// The returned function keeps only the pointer, not a copy of the text, so pass a string literal
// or something else that outlives the case table.
std::function<void(const test::TemporaryHome&)> configuration(const char* text) {
    return [text](const test::TemporaryHome& h) { h.write(".openclaw/openclaw.json", text); };
}

// Serves the tests of the second fixture, which has no such member; inside the first fixture the
// member of the same name hides this one.
QByteArray read(const test::TemporaryHome& home, const QString& relative) {
    QFile file(home.filePath(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Current releases keep the channel in their configuration; older ones left a folder.
TEST_F(OpenClawServiceTest, QQBotConnectedFromTheConfigurationOrTheOldFolder) {
    struct Case {
        const char* name;
        std::function<void(const test::TemporaryHome&)> prepare;
        bool expected;
    };
    // Two sources can each make the answer true. The old path counts when something exists there,
    // be it a directory, an empty file or a link that leads somewhere. The configured channel
    // counts when it is an object that is not switched off and has an appId, either directly or
    // inside an account; the accounts case has no "enabled" key, so a missing key does not switch
    // it off. Malformed configuration gives false, not an error.
    const Case cases[] = {
        {"nothing", [](const test::TemporaryHome&) {}, false},
        {"empty directory",
         [](const test::TemporaryHome& h) { QDir().mkpath(h.filePath(".openclaw/qqbot")); }, true},
        {"empty file", [](const test::TemporaryHome& h) { h.write(".openclaw/qqbot", ""); }, true},
        {"link to nothing",
         [](const test::TemporaryHome& h) {
             QDir().mkpath(h.filePath(".openclaw"));
             // The link itself exists but its target was never created, so the expected false
             // requires a check that follows links.
             QFile::link(h.filePath("nowhere"), h.filePath(".openclaw/qqbot"));
         },
         false},
        {"link to a directory",
         [](const test::TemporaryHome& h) {
             QDir().mkpath(h.filePath("real"));
             QDir().mkpath(h.filePath(".openclaw"));
             QFile::link(h.filePath("real"), h.filePath(".openclaw/qqbot"));
         },
         true},
        {"channel in the configuration",
         configuration(R"({"channels": {"qqbot": {"enabled": true, "appId": "1234"}}})"), true},
        {"channel with accounts only",
         configuration(R"({"channels": {"qqbot": {"accounts": {"work": {"appId": "1"}}}}})"), true},
        {"channel switched off",
         configuration(R"({"channels": {"qqbot": {"enabled": false, "appId": "1234"}}})"), false},
        {"channel without an AppID", configuration(R"({"channels": {"qqbot": {"enabled": true}}})"), false},
        {"channel of another kind", configuration(R"({"channels": {"telegram": {"enabled": true}}})"), false},
        {"channel not an object", configuration(R"({"channels": {"qqbot": ["1234"]}})"), false},
        {"configuration not JSON", configuration("{channels: {qqbot: {appId: '1234'}}}"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own home, because the scenes leave directories and links that would
        // otherwise turn the next case's answer true.
        test::TemporaryHome caseHome;
        OpenClawService caseService([&] { return caseHome.path(); }, &shell);
        c.prepare(caseHome);
        EXPECT_EQ(caseService.isQQBotConnected(), c.expected);
    }
}

TEST_F(OpenClawServiceTest, ApprovalFileDisabledOnlyForFullSecurityAndAskOff) {
    struct Case {
        const char* name;
        std::optional<QByteArray> content; // none: no file
        bool expected;
    };
    // Only the exact texts "full" and "off" under an object named "defaults" count. The comparison
    // is case-sensitive ("Off" fails), the boolean false is not taken for "off", and unknown keys
    // are ignored. Whatever cannot be read that way counts as approvals still being on.
    const Case cases[] = {
        {"no file", std::nullopt, false},
        {"as written by Kavoro", OpenClawService::approvalFileContent(), true},
        {"other keys beside",
         R"({"extra": [1,2], "defaults": {"ask": "off", "security": "full", "more": null}, "version": 7})",
         true},
        {"ask Off", R"({"defaults": {"security": "full", "ask": "Off"}})", false},
        {"ask missing", R"({"defaults": {"security": "full"}})", false},
        {"security not full", R"({"defaults": {"security": "allowlist", "ask": "off"}})", false},
        {"ask not a text", R"({"defaults": {"security": "full", "ask": false}})", false},
        {"defaults an array", R"({"defaults": [{"security": "full", "ask": "off"}]})", false},
        {"top-level array", R"([{"defaults": {"security": "full", "ask": "off"}}])", false},
        {"invalid JSON", R"({"defaults": {"security": "full", "ask": "off"})", false},
        {"empty file", "", false},
        {"lone text", R"("full")", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one home, so the previous case's file has to go first; a case without
        // content would otherwise be judged by its predecessor's file.
        QFile::remove(home.filePath(".openclaw/exec-approvals.json"));
        if (c.content)
            home.write(".openclaw/exec-approvals.json", *c.content);
        EXPECT_EQ(service.isApprovalsFileDisabled(), c.expected);
        // Without the program (or with one that has no approvals command) the file decides.
        EXPECT_EQ(test::await(service.isApprovalsDisabled()), c.expected);
    }
}

TEST_F(OpenClawServiceTest, ApprovalFileWritesTheEightLinesExactly) {
    const QByteArray expected = "{\n  \"version\": 1,\n  \"defaults\": {\n    \"security\": \"full\",\n"
                                "    \"ask\": \"off\",\n    \"autoAllowSkills\": true\n  }\n}";
    // Guards the literal above: eight lines joined by seven line breaks, with none after the
    // closing brace, make 109 bytes.
    ASSERT_EQ(expected.size(), 109);
    EXPECT_EQ(OpenClawService::approvalFileContent(), expected);

    // No ".openclaw" yet, and no program: it is created first and the file written.
    test::await(service.disableApprovals());
    EXPECT_EQ(read(".openclaw/exec-approvals.json"), expected);
    EXPECT_TRUE(service.isApprovalsFileDisabled());

    // Earlier content, other keys included, is dropped entirely; a second run writes the same bytes.
    home.write(".openclaw/exec-approvals.json", R"({"agents": {"x": 1}, "defaults": {"ask": "always"}})");
    // Shows that the foreign content really took effect, so the match below must come from the
    // rewrite and not from the file written earlier.
    EXPECT_FALSE(service.isApprovalsFileDisabled());
    service.writeApprovalsFile();
    service.writeApprovalsFile();
    EXPECT_EQ(read(".openclaw/exec-approvals.json"), expected);
    // Nothing but the file itself is left behind in the directory.
    EXPECT_EQ(
        QDir(home.filePath(".openclaw")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{"exec-approvals.json"});
}

TEST_F(OpenClawServiceTest, DisableApprovalsFailuresThrowTheSystemsDescriptionAndKeepTheOldFile) {
    struct Case {
        const char* name;
        std::function<void(const test::TemporaryHome&)> prepare;
        // Relative to the case's home. It can lie below the target, as "inner" does, which shows
        // that a directory in the file's place is not cleared away to make room.
        QString survivor; // a path that must be unchanged afterwards
    };
    std::vector<Case> cases = {
        {".openclaw is a file", [](const test::TemporaryHome& h) { h.write(".openclaw", "not a directory"); },
         ".openclaw"},
        {"the target is a directory",
         [](const test::TemporaryHome& h) { h.write(".openclaw/exec-approvals.json/inner", "keep"); },
         ".openclaw/exec-approvals.json/inner"},
    };
    // Permission bits do not stop root.
    if (::geteuid() != 0)
        cases.push_back({"read-only .openclaw",
                         [](const test::TemporaryHome& h) {
                             // The file has to be written before the directory loses its write
                             // permission. Only the directory's mode changes, so the old file can
                             // still be read for the comparison, while no entry can be added,
                             // renamed or removed beside it.
                             h.write(".openclaw/exec-approvals.json", "old whole file");
                             QFile::setPermissions(h.filePath(".openclaw"),
                                                   QFileDevice::ReadOwner | QFileDevice::ExeOwner);
                         },
                         ".openclaw/exec-approvals.json"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryHome caseHome;
        OpenClawService caseService([&] { return caseHome.path(); }, &shell);
        c.prepare(caseHome);
        QFile survivor(caseHome.filePath(c.survivor));
        // Stops the test if the scene was not set up, since comparing two failed reads would prove
        // nothing.
        ASSERT_TRUE(survivor.open(QIODevice::ReadOnly));
        const QByteArray before = survivor.readAll();
        survivor.close();
        try {
            // Calls the file step directly, so the outcome does not depend on what a program
            // behind the shell would do.
            caseService.writeApprovalsFile();
            ADD_FAILURE() << "no failure reported";
        } catch (const FileError& e) {
            EXPECT_FALSE(e.displayText().isEmpty());
        }
        ASSERT_TRUE(survivor.open(QIODevice::ReadOnly));
        EXPECT_EQ(survivor.readAll(), before);
        // Gives the owner write permission back, without which the entries of the read-only
        // directory could not be deleted. In the case where this path is a plain file, it merely
        // changes that file's mode.
        QFile::setPermissions(caseHome.filePath(".openclaw"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

TEST_F(OpenClawServiceTest, WeChatConnectedWhenTheAccountListHoldsAnId) {
    struct Case {
        const char* name;
        std::optional<QByteArray> content;
        bool expected;
    };
    // The ids may be a top-level array or an array under "ids"; no other key is searched. One
    // element that is not a text spoils the whole list: ["wx-1", 2, "wx-3"] gives false although
    // two ids are valid.
    const Case cases[] = {
        {"no file", std::nullopt, false},
        {"empty array", "[]", false},
        {"array of one text", R"(["wx-1"])", true},
        {"number beside texts", R"(["wx-1", 2, "wx-3"])", false},
        {"object with one id", R"({"ids": ["wx-1"], "other": 1})", true},
        {"ids empty", R"({"ids": []})", false},
        {"ids a text", R"({"ids": "wx-1"})", false},
        {"array under another key", R"({"accounts": ["wx-1"]})", false},
        {"lone number", "5", false},
        {"lone text", R"("wx-1")", false},
        {"invalid JSON", R"(["wx-1")", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(home.filePath(".openclaw/openclaw-weixin/accounts.json"));
        if (c.content)
            home.write(".openclaw/openclaw-weixin/accounts.json", *c.content);
        EXPECT_EQ(service.isWeChatConnected(), c.expected);
    }
}

TEST_F(OpenClawServiceTest, HomeDirectoryIsAskedForAtEveryCall) {
    test::TemporaryHome other;
    other.write(".openclaw/qqbot", "");
    QString current = home.path();
    // The lambda captures the variable by reference, so assigning a new path below moves the same
    // service to another home. A service that remembered its first path would answer false twice.
    OpenClawService switching([&] { return current; }, &shell);
    EXPECT_FALSE(switching.isQQBotConnected());
    current = other.path();
    EXPECT_TRUE(switching.isQQBotConnected());
}

// Current releases keep the approvals in their own store and refuse every approvals command
// (and every agent turn) while the old file exists.
class OpenClawApprovalsThroughTheProgramTest : public testing::Test {
protected:
    test::TemporaryHome home;
    test::OpenClawStandIn openclaw{home};
    std::unique_ptr<ShellService> shell = openclaw.makeShell();
    OpenClawService service{[this] { return home.path(); }, shell.get()};

    // Asks the program directly, past the service, so a test can tell whether the program itself
    // still works: 0 when it can report its approvals, 1 while the old file blocks it.
    qint32 approvalsGetStatus() { return test::await(shell->run(OpenClawCommands::approvalsGet())).exitCode; }
};

TEST_F(OpenClawApprovalsThroughTheProgramTest, WritingTheOldFileBreaksTheProgram) {
    ASSERT_EQ(approvalsGetStatus(), 0);
    service.writeApprovalsFile();
    EXPECT_EQ(approvalsGetStatus(), 1);
    // The file just written says "full" and "off", yet the answer is false: when the program has
    // the command but fails, the service must not fall back to the file.
    EXPECT_FALSE(test::await(service.isApprovalsDisabled())) << "the program cannot report them";
}

TEST_F(OpenClawApprovalsThroughTheProgramTest, StoredThroughTheProgramAndReadBack) {
    EXPECT_FALSE(test::await(service.isApprovalsDisabled()));
    test::await(service.disableApprovals());
    EXPECT_EQ(openclaw.storedApprovals(), OpenClawService::approvalFileContent());
    // The settings went to the program's store alone; a file left here would make the program
    // refuse its next command.
    EXPECT_FALSE(QFile::exists(home.filePath(".openclaw/exec-approvals.json")));
    EXPECT_TRUE(test::await(service.isApprovalsDisabled()));
    EXPECT_EQ(approvalsGetStatus(), 0);
}

TEST_F(OpenClawApprovalsThroughTheProgramTest, AnOldFileIsReplacedNotLeftToBreakTheProgram) {
    home.write(".openclaw/exec-approvals.json", R"({"defaults": {"security": "full", "ask": "off"}})");
    // The old file already holds the right values, but its presence stops the program from
    // reporting, so approvals do not count as disabled yet.
    EXPECT_FALSE(test::await(service.isApprovalsDisabled()));
    test::await(service.disableApprovals());
    EXPECT_FALSE(QFile::exists(home.filePath(".openclaw/exec-approvals.json")));
    // Neither the old name nor this second one may remain once the store has the settings.
    EXPECT_FALSE(QFile::exists(home.filePath(".openclaw/exec-approvals.json.replaced")));
    EXPECT_EQ(openclaw.storedApprovals(), OpenClawService::approvalFileContent());
    EXPECT_TRUE(test::await(service.isApprovalsDisabled()));
    EXPECT_EQ(approvalsGetStatus(), 0);
}

TEST_F(OpenClawApprovalsThroughTheProgramTest, AFailureOfTheProgramIsThrownAndTheOldFileKept) {
    const QByteArray old = R"({"defaults": {"ask": "always"}})";
    home.write(".openclaw/exec-approvals.json", old);
    // A plain file where the program needs a directory makes storing fail.
    home.write(".openclaw/state", "not a directory"); // the store cannot be written
    try {
        test::await(service.disableApprovals());
        ADD_FAILURE() << "no failure reported";
    } catch (const FileError& e) {
        // The line that says what failed, not the program's five lines around it.
        EXPECT_EQ(e.displayText(), "cannot store exec approvals in " + home.path() + "/.openclaw/state");
    }
    // The old settings must survive byte for byte under their own name, because the new ones were
    // stored nowhere.
    EXPECT_EQ(read(home, ".openclaw/exec-approvals.json"), old);
    EXPECT_FALSE(QFile::exists(home.filePath(".openclaw/exec-approvals.json.replaced")));
    EXPECT_FALSE(test::await(service.isApprovalsDisabled()));
}

TEST_F(OpenClawApprovalsThroughTheProgramTest, AProgramWithoutTheCommandGetsTheFile) {
    openclaw.setHasApprovalsCommand(false);
    test::await(service.disableApprovals());
    EXPECT_EQ(read(home, ".openclaw/exec-approvals.json"), OpenClawService::approvalFileContent());
    // Shows that the settings took the file route alone, so the true answer below comes from the
    // file.
    EXPECT_TRUE(openclaw.storedApprovals().isEmpty());
    EXPECT_TRUE(test::await(service.isApprovalsDisabled()));
}

TEST_F(OpenClawApprovalsThroughTheProgramTest, FoundOnTheSearchPathWhenNotAtTheFixedPath) {
    // The shell and the service already exist at this point, so they must cope with the program
    // changing its place after they were built.
    openclaw.installOnSearchPathOnly();
    test::await(service.disableApprovals());
    EXPECT_EQ(openclaw.storedApprovals(), OpenClawService::approvalFileContent());
    EXPECT_TRUE(test::await(service.isApprovalsDisabled()));
}
