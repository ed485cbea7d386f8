/*
 * Pins down which JSON the catalog decoder accepts and what it writes back. Two builders give a
 * fresh valid entry and a fresh valid file; the first test spoils one thing per case and decodes
 * the result beside an untouched entry. The second follows a single entry through decoding,
 * filling in, encoding and decoding again.
 */
#include "models/SoftwareCatalog.h"
#include "utilities/Json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kavoro;

namespace {

// Holds just the twelve keys an entry can't do without, so removing any one must make decoding
// fail. Optional keys stay out; a case adds those it needs.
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
             // A fault inside a nested file is not skipped: it fails the entry, and with it the
             // list.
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
    // Adds 12 x 3 = 36 cases: each required key missing, null and of the wrong type. The value
    // true serves for all, being neither text nor an array.
    for (const char* key :
         {"id", "name", "description", "category", "iconName", "installCommand", "uninstallCommand",
          "startCommand", "stopCommand", "detectCommand", "homepageURL", "dependencies"}) {
        // The key is captured by value because the change runs only after this loop has ended.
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
    // One optional is null and the others are absent; both must read as empty, whereas null in a
    // required key is an error.
    o["configCommand"] = QJsonValue::Null;
    const SoftwareCatalogEntry e = SoftwareCatalog::decodeList(listOf(o)).first();
    EXPECT_EQ(e.configCommand, QString());
    EXPECT_EQ(e.upgradeCommand, QString());
    EXPECT_EQ(e.iconURL, QString());
    EXPECT_TRUE(e.files.isEmpty());
    EXPECT_EQ(e.category, SoftwareCategory::runtime);

    // The copy gets a file and a dependency so that the round trip also covers the nested values.
    SoftwareCatalogEntry full = e;
    SoftwareFile file = SoftwareFile::fromJson(validFile());
    file.description = QStringLiteral("说明");
    full.files = {file};
    full.dependencies = {QStringLiteral("python")};
    const QJsonObject encoded = full.toJson();
    // More keys than the twelve of validEntry(), since optionals are written even when empty.
    EXPECT_EQ(encoded.size(), 19);
    // An empty optional is written as empty text; a null or a missing key would not compare equal.
    EXPECT_EQ(encoded.value("upgradeCommand"), QJsonValue(QString()));
    EXPECT_EQ(SoftwareCatalogEntry::fromJson(encoded), full);
}
