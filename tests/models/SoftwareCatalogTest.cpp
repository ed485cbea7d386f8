#include "models/SoftwareCatalog.h"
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

QJsonObject validEntry() {
    return QJsonObject{
        {"id", "ollama"},
        {"name", "Ollama"},
        {"description", "本地模型"},
        {"category", "runtime"},
        {"iconName", "cpu"},
        {"installCommand", "brew install ollama"},
        {"uninstallCommand", "x"},
        {"startCommand", "ollama serve"},
        {"stopCommand", "pkill ollama"},
        {"detectCommand", "which ollama"},
        {"homepageURL", "https://ollama.com"},
        {"dependencies", QJsonArray{}},
    };
}

QJsonObject validFile() {
    return QJsonObject{{"id", "f1"}, {"file_type", "zip"}, {"original_name", "a.zip"}, {"file_size", 10}};
}

QByteArray listOf(const QJsonObject& entry) {
    return QJsonDocument(QJsonArray{entry}).toJson();
}

} // namespace

TEST(SoftwareCatalog, DecodingRules) {
    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> change;
        bool ok;
    };
    std::vector<Case> cases = {
        {"valid", [](QJsonObject&) {}, true},
        {"unknown key ignored", [](QJsonObject& o) { o["extra"] = 1; }, true},
        {"empty required text", [](QJsonObject& o) { o["installCommand"] = ""; }, true},
        {"category in other case", [](QJsonObject& o) { o["category"] = "Runtime"; }, false},
        {"category unknown", [](QJsonObject& o) { o["category"] = "agent"; }, false},
        {"optional text wrong type", [](QJsonObject& o) { o["configCommand"] = 3; }, false},
        {"dependencies null", [](QJsonObject& o) { o["dependencies"] = QJsonValue::Null; }, false},
        {"dependency not text", [](QJsonObject& o) { o["dependencies"] = QJsonArray{1}; }, false},
        {"file without size",
         [](QJsonObject& o) {
             QJsonObject f = validFile();
             f.remove("file_size");
             o["files"] = QJsonArray{f};
         },
         false},
        {"file with nulls",
         [](QJsonObject& o) {
             QJsonObject f = validFile();
             f["mime_type"] = QJsonValue::Null;
             o["files"] = QJsonArray{f};
         },
         true},
    };
    for (const char* key :
         {"id", "name", "description", "category", "iconName", "installCommand", "uninstallCommand",
          "startCommand", "stopCommand", "detectCommand", "homepageURL", "dependencies"}) {
        cases.push_back({key, [key](QJsonObject& o) { o.remove(QLatin1String(key)); }, false});
        cases.push_back({key, [key](QJsonObject& o) { o[QLatin1String(key)] = QJsonValue::Null; }, false});
        cases.push_back({key, [key](QJsonObject& o) { o[QLatin1String(key)] = true; }, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject entry = validEntry();
        c.change(entry);
        // A bad entry rejects the whole list, also next to a good one.
        const QByteArray list = QJsonDocument(QJsonArray{validEntry(), entry}).toJson();
        if (c.ok)
            EXPECT_EQ(SoftwareCatalog::decodeList(list).size(), 2);
        else
            EXPECT_THROW(SoftwareCatalog::decodeList(list), json::DecodeError);
    }
}

TEST(SoftwareCatalog, AbsentOptionalsReadAsEmptyAndEncodingWritesAllKeys) {
    QJsonObject o = validEntry();
    o["configCommand"] = QJsonValue::Null;
    const SoftwareCatalogEntry e = SoftwareCatalog::decodeList(listOf(o)).first();
    EXPECT_EQ(e.configCommand, QString());
    EXPECT_EQ(e.upgradeCommand, QString());
    EXPECT_EQ(e.iconURL, QString());
    EXPECT_TRUE(e.files.isEmpty());
    EXPECT_EQ(e.category, SoftwareCategory::runtime);

    SoftwareCatalogEntry full = e;
    SoftwareFile file = SoftwareFile::fromJson(validFile());
    file.description = QStringLiteral("说明");
    full.files = {file};
    full.dependencies = {QStringLiteral("python")};
    const QJsonObject encoded = full.toJson();
    EXPECT_EQ(encoded.size(), 19);
    EXPECT_EQ(encoded.value("upgradeCommand"), QJsonValue(QString()));
    EXPECT_EQ(SoftwareCatalogEntry::fromJson(encoded), full);
}

TEST(SoftwareCatalog, BuiltInList) {
    const auto& catalog = SoftwareCatalog::defaultCatalog();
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
    EXPECT_EQ(hermes.stopCommand, QStringLiteral("pkill -f '[h]ermes gateway'"));
    EXPECT_TRUE(hermes.configCommand.startsWith(QStringLiteral("hermes config set ")));
    EXPECT_EQ(hermes.upgradeCommand, QStringLiteral("hermes update"));
    EXPECT_EQ(openclaw.homepageURL, BuildSettings::current().vendorWebsite + QStringLiteral("/openclaw"));
    EXPECT_EQ(hermes.homepageURL,
              BuildSettings::current().sourceHost + QStringLiteral("/NousResearch/hermes-agent"));
}

TEST(SoftwareCatalog, LoadFromServer) {
    auto& dev = test::DevServiceProcess::shared();
    KeychainService keychain(
        QStringLiteral("kavoro-test-catalog-%1").arg(QCoreApplication::applicationPid()));
    APIService api(dev.origin() + QStringLiteral("/api/v1"), keychain);
    const QString path = QStringLiteral("/api/v1/software/catalog");
    const QByteArray one = QJsonDocument(QJsonArray{validEntry()}).toJson(QJsonDocument::Compact);
    QJsonObject agent = validEntry();
    agent["category"] = "agent";

    struct Case {
        const char* name;
        int status;
        QByteArray body;
        std::optional<int> count;
        QString line; // the console line's start; empty: no line
    };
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
        testing::internal::CaptureStdout();
        const auto list = test::awaitTask(SoftwareCatalog::loadFromServer(api));
        const QString console = QString::fromStdString(testing::internal::GetCapturedStdout());
        EXPECT_EQ(list ? std::optional<int>(int(list->size())) : std::nullopt, c.count);
        if (c.line.isEmpty())
            EXPECT_EQ(console, QString());
        else
            EXPECT_TRUE(console.startsWith(c.line)) << console.toStdString();
        EXPECT_EQ(console.count(QLatin1Char('\n')), c.line.isEmpty() ? 0 : 1);
    }
    EXPECT_EQ(dev.requests(path).size(), 1);
}
