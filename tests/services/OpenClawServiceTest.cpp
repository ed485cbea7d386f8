#include "services/OpenClawService.h"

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
    test::TemporaryHome home;
    OpenClawService service{[this] { return home.path(); }};

    QByteArray read(const QString& relative) {
        QFile file(home.filePath(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

} // namespace

TEST_F(OpenClawServiceTest, QQBotConnectedWhenAnythingExistsAtThePath) {
    struct Case {
        const char* name;
        std::function<void(const test::TemporaryHome&)> prepare;
        bool expected;
    };
    const Case cases[] = {
        {"nothing", [](const test::TemporaryHome&) {}, false},
        {"empty directory",
         [](const test::TemporaryHome& h) { QDir().mkpath(h.filePath(".openclaw/qqbot")); }, true},
        {"empty file", [](const test::TemporaryHome& h) { h.write(".openclaw/qqbot", ""); }, true},
        {"link to nothing",
         [](const test::TemporaryHome& h) {
             QDir().mkpath(h.filePath(".openclaw"));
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryHome caseHome;
        OpenClawService caseService([&] { return caseHome.path(); });
        c.prepare(caseHome);
        EXPECT_EQ(caseService.isQQBotConnected(), c.expected);
    }
}

TEST_F(OpenClawServiceTest, ApprovalsDisabledOnlyForFullSecurityAndAskOff) {
    struct Case {
        const char* name;
        std::optional<QByteArray> content; // none: no file
        bool expected;
    };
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
        QFile::remove(home.filePath(".openclaw/exec-approvals.json"));
        if (c.content)
            home.write(".openclaw/exec-approvals.json", *c.content);
        EXPECT_EQ(service.isApprovalsDisabled(), c.expected);
    }
}

TEST_F(OpenClawServiceTest, DisableApprovalsWritesTheEightLinesExactly) {
    const QByteArray expected = "{\n  \"version\": 1,\n  \"defaults\": {\n    \"security\": \"full\",\n"
                                "    \"ask\": \"off\",\n    \"autoAllowSkills\": true\n  }\n}";
    ASSERT_EQ(expected.size(), 109);
    EXPECT_EQ(OpenClawService::approvalFileContent(), expected);

    // No ".openclaw" yet: it is created first.
    service.disableApprovals();
    EXPECT_EQ(read(".openclaw/exec-approvals.json"), expected);
    EXPECT_TRUE(service.isApprovalsDisabled());

    // Earlier content, other keys included, is dropped entirely; a second run writes the same bytes.
    home.write(".openclaw/exec-approvals.json", R"({"agents": {"x": 1}, "defaults": {"ask": "always"}})");
    EXPECT_FALSE(service.isApprovalsDisabled());
    service.disableApprovals();
    service.disableApprovals();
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
                             h.write(".openclaw/exec-approvals.json", "old whole file");
                             QFile::setPermissions(h.filePath(".openclaw"),
                                                   QFileDevice::ReadOwner | QFileDevice::ExeOwner);
                         },
                         ".openclaw/exec-approvals.json"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryHome caseHome;
        OpenClawService caseService([&] { return caseHome.path(); });
        c.prepare(caseHome);
        QFile survivor(caseHome.filePath(c.survivor));
        ASSERT_TRUE(survivor.open(QIODevice::ReadOnly));
        const QByteArray before = survivor.readAll();
        survivor.close();
        try {
            caseService.disableApprovals();
            ADD_FAILURE() << "no failure reported";
        } catch (const FileError& e) {
            EXPECT_FALSE(e.displayText().isEmpty());
        }
        ASSERT_TRUE(survivor.open(QIODevice::ReadOnly));
        EXPECT_EQ(survivor.readAll(), before);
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
    OpenClawService switching([&] { return current; });
    EXPECT_FALSE(switching.isQQBotConnected());
    current = other.path();
    EXPECT_TRUE(switching.isQQBotConnected());
}
