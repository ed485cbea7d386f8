/*
 * Checks the built-in software list and the loading of a list from a development service. The
 * loading test sets a canned reply for each case but the last, sends the request through an
 * APIService, and compares the size of the returned list and the text printed to standard output.
 * An unset result stands for a failure as well as for a reply without entries; only the failure
 * prints a line.
 */
#include "services/SoftwareCatalogSource.h"

#include "platform/ResourceLocator.h"
#include "services/APIService.h"
#include "services/KeychainService.h"
#include "services/OpenClawCommands.h"
#include "support/DevServiceProcess.h"
#include "support/TaskProbe.h"
#include "utilities/BuildSettings.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kavoro;

namespace {

// One entry as the service sends it.
QJsonObject validEntry() {
    // Built from the type's own toJson(), so the entry has the fields the parser expects. Index 1
    // relies on the list having two entries, which the first test asserts.
    return SoftwareCatalogSource::defaultCatalog().at(1).toJson();
}

QByteArray listOf(const QJsonObject& entry) {
    return QJsonDocument(QJsonArray{entry}).toJson();
}

} // namespace

TEST(SoftwareCatalogSource, BuiltInList) {
    const auto& catalog = SoftwareCatalogSource::defaultCatalog();
    // Has to stop the test on failure, because the two lookups below would run past a shorter
    // list.
    ASSERT_EQ(catalog.size(), 2);
    const SoftwareCatalogEntry& openclaw = catalog[0];
    const SoftwareCatalogEntry& hermes = catalog[1];
    EXPECT_EQ(openclaw.id, QStringLiteral("openclaw"));
    EXPECT_EQ(openclaw.name, QStringLiteral("OpenClaw"));
    EXPECT_EQ(hermes.id, QStringLiteral("hermes"));
    EXPECT_EQ(hermes.name, QStringLiteral("Hermes Agent"));
    for (const auto& e : catalog) {
        EXPECT_EQ(e.category, SoftwareCategory::framework);
        EXPECT_TRUE(e.installCommand.isEmpty());
        EXPECT_TRUE(e.version.isEmpty());
        EXPECT_TRUE(e.dependencies.isEmpty());
    }
    EXPECT_EQ(openclaw.startCommand, OpenClawCommands::gateway());
    EXPECT_EQ(openclaw.detectCommand, OpenClawCommands::detect());
    // The bracket pattern matches `hermes gateway` but not its own spelling, so `pkill -f` does
    // not hit the shell whose command line contains this command.
    EXPECT_EQ(hermes.stopCommand, QStringLiteral("pkill -f '[h]ermes gateway'"));
    EXPECT_TRUE(hermes.configCommand.startsWith(QStringLiteral("hermes config set ")));
    EXPECT_EQ(hermes.upgradeCommand, QStringLiteral("hermes update"));
    EXPECT_EQ(openclaw.homepageURL, BuildSettings::current().vendorWebsite + QStringLiteral("/openclaw"));
    EXPECT_EQ(hermes.homepageURL,
              BuildSettings::current().sourceHost + QStringLiteral("/NousResearch/hermes-agent"));
}

TEST(SoftwareCatalogSource, LoadFromServer) {
    auto& dev = test::DevServiceProcess::shared();
    // The process id keeps the keychain names of test processes running at the same time apart.
    KeychainService keychain(
        QStringLiteral("kavoro-test-catalog-%1").arg(QCoreApplication::applicationPid()));
    APIService api(dev.origin() + QStringLiteral("/api/v1"), keychain);
    const QString path = QStringLiteral("/api/v1/software/catalog");
    const QByteArray one = QJsonDocument(QJsonArray{validEntry()}).toJson(QJsonDocument::Compact);
    QJsonObject agent = validEntry();
    // Only the category differs from the entry that loads in another case, so the parse error must
    // come from it.
    agent["category"] = "agent";

    struct Case {
        const char* name;
        int status;
        QByteArray body;
        std::optional<int> count;
        QString line; // the console line's start; empty: no line
    };
    // The `code` in the body is not judged: 1 with a valid entry still loads, whereas HTTP status
    // 401 fails. Status 0 sets no reply, so the service answers with its own catalog of 3 entries.
    const Case cases[] = {
        {"empty list", 200, R"({"code":0,"message":"ok","data":[]})", std::nullopt, {}},
        {"data missing", 200, R"({"code":0,"message":"ok"})", std::nullopt, {}},
        {"data null", 200, R"({"code":0,"message":"ok","data":null})", std::nullopt, {}},
        {"code not judged", 200, R"({"code":1,"message":"fail","data":)" + one + "}", 1,
         QStringLiteral("[Catalog] 从服务端加载 1 个软件\n")},
        {"bad category", 200, R"({"code":0,"message":"ok","data":)" + listOf(agent) + "}", std::nullopt,
         QStringLiteral("[Catalog] 服务端加载失败: 数据解析错误: ")},
        {"expired session", 401, R"({"code":401,"message":"no"})", std::nullopt,
         QStringLiteral("[Catalog] 服务端加载失败: 认证过期，请重新登录\n")},
        {"demo catalog", 0, {}, 3, QStringLiteral("[Catalog] 从服务端加载 3 个软件\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev.reset();
        if (c.status != 0) {
            test::DevServiceProcess::Reply reply;
            reply.path = path;
            reply.status = c.status;
            reply.body = c.body;
            dev.setReply(reply);
        }
        // Encloses the load alone, since other output in between would upset the line count below.
        testing::internal::CaptureStdout();
        const auto list = test::awaitTask(SoftwareCatalogSource::loadFromServer(api));
        const QString console = QString::fromStdString(testing::internal::GetCapturedStdout());
        // Maps a list to its size and no list to unset, so an empty list returned by mistake would
        // show as 0 and fail.
        EXPECT_EQ(list ? std::optional<int>(int(list->size())) : std::nullopt, c.count);
        if (c.line.isEmpty())
            EXPECT_EQ(console, QString());
        else
            EXPECT_TRUE(console.startsWith(c.line)) << console.toStdString();
        // startsWith() leaves the detail after a parse error open; this count makes sure that
        // exactly one line, or none, was printed.
        EXPECT_EQ(console.count(QLatin1Char('\n')), c.line.isEmpty() ? 0 : 1);
    }
    // reset() ran before the last case, so this is the single request of the demo catalog: one
    // load asks once.
    EXPECT_EQ(dev.requests(path).size(), 1);
}
