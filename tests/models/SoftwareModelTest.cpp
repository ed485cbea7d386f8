/*
 * Pins down the string tables of the status and category enums and the notification and upgrade
 * rules of AISoftware. The enum tests walk expected rows in step with the lists the models return,
 * checking each value through the raw text lookup and the display text, and statuses also through
 * the JSON decoder. The AISoftware tests build objects from a SoftwareFields value through
 * test::makeSoftware. One attaches signal spies before any change and then counts signals, so the
 * order of its setter calls matters; the other reads hasUpgrade() for pairs of version texts.
 */
#include "models/AISoftware.h"

#include "models/SoftwareCategory.h"
#include "models/SoftwareStatus.h"
#include "support/SoftwareFields.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kavoro;

TEST(SoftwareStatus, DisplayTableAndRawValues) {
    struct Row {
        SoftwareStatus status;
        const char* raw;
        const char* text;
        NamedColor color;
        const char* symbol;
    };
    const Row rows[] = {
        {SoftwareStatus::notInstalled, "not_installed", "未安装", NamedColor::gray, "circle.dashed"},
        {SoftwareStatus::installed, "installed", "已安装", NamedColor::orange, "circle.circle"},
        {SoftwareStatus::running, "running", "运行中", NamedColor::green, "circle.fill"},
        {SoftwareStatus::stopped, "stopped", "已停止", NamedColor::orange, "circle.circle"},
        {SoftwareStatus::installing, "installing", "安装中", NamedColor::blue, "arrow.triangle.2.circlepath"},
        {SoftwareStatus::uninstalling, "uninstalling", "卸载中", NamedColor::blue,
         "arrow.triangle.2.circlepath"},
        {SoftwareStatus::upgrading, "upgrading", "升级中", NamedColor::blue, "arrow.triangle.2.circlepath"},
        {SoftwareStatus::error, "error", "异常", NamedColor::red, "exclamationmark.circle"},
    };
    // Stops the test on a length mismatch, because the loop indexes the returned list by row and
    // would run past the end of a shorter one.
    ASSERT_EQ(allSoftwareStatuses().size(), qsizetype(std::size(rows)));
    for (qsizetype i = 0; i < qsizetype(std::size(rows)); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.raw);
        EXPECT_EQ(allSoftwareStatuses()[i], r.status);
        EXPECT_EQ(rawValue(r.status), QLatin1String(r.raw));
        EXPECT_EQ(softwareStatusFromRawValue(QLatin1String(r.raw)), r.status);
        EXPECT_EQ(json::decode<SoftwareStatus>(QJsonValue(QLatin1String(r.raw))), r.status);
        // The labels are UTF-8 text outside Latin-1 and need fromUtf8; raw values and symbol names
        // are plain ASCII, so QLatin1String is enough for them.
        EXPECT_EQ(displayName(r.status), QString::fromUtf8(r.text));
        EXPECT_EQ(color(r.status), r.color);
        EXPECT_EQ(symbolName(r.status), QLatin1String(r.symbol));
    }
    EXPECT_EQ(colorName(NamedColor::orange), QStringLiteral("orange"));
}

TEST(SoftwareStatus, OnlyExactRawValuesDecode) {
    // Near misses: the enumerator's own spelling, other letter case, a hyphen for the underscore,
    // nothing, and an unlisted word. The lookup answers these with an empty result, while the JSON
    // decoder throws.
    for (const char* text : {"notInstalled", "Installed", "RUNNING", "not-installed", "", "unknown"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(softwareStatusFromRawValue(QString::fromLatin1(text)));
        EXPECT_THROW(json::decode<SoftwareStatus>(QJsonValue(QString::fromLatin1(text))), json::DecodeError);
    }
    // A number is refused too; it is not taken as a position in the enum.
    EXPECT_THROW(json::decode<SoftwareStatus>(QJsonValue(1)), json::DecodeError);
}

TEST(SoftwareCategory, CasesInOrderAndExactDecoding) {
    const QList<SoftwareCategory> expected{SoftwareCategory::runtime, SoftwareCategory::model,
                                           SoftwareCategory::tool, SoftwareCategory::framework};
    EXPECT_EQ(allSoftwareCategories(), expected);
    // These arrays run parallel to expected, so index i must mean the same category in all three.
    // The loop reads expected rather than the returned list, which keeps it in range even if the
    // comparison above fails.
    const char* raws[] = {"runtime", "model", "tool", "framework"};
    const char* texts[] = {"运行时", "模型", "工具", "框架"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rawValue(expected[i]), QLatin1String(raws[i]));
        EXPECT_EQ(displayName(expected[i]), QString::fromUtf8(texts[i]));
        EXPECT_EQ(softwareCategoryFromRawValue(QLatin1String(raws[i])), expected[i]);
    }
    for (const char* text : {"Model", "agent", "Framework"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(softwareCategoryFromRawValue(QString::fromLatin1(text)));
        EXPECT_THROW(json::decode<SoftwareCategory>(QJsonValue(QString::fromLatin1(text))),
                     json::DecodeError);
    }
    EXPECT_EQ(categorySymbolName(), QStringLiteral("tag"));
}

TEST(AISoftware, OnlyTheThreeObservedFieldsNotify) {
    test::SoftwareFields f;
    f.id = QStringLiteral("ollama");
    f.name = QStringLiteral("Ollama");
    f.tokenConsumedToday = 7;
    const AISoftwarePtr item = test::makeSoftware(f);
    AISoftware& software = *item;
    // A spy counts only what is emitted after its construction, so both must exist before the
    // first setter runs.
    QSignalSpy changed(&software, &AISoftware::changed);
    QSignalSpy status(&software, &AISoftware::statusChanged);

    // Edits a copy and hands it back. Name, icon and catalog version change without a changed
    // signal, although setVersion further down does emit one.
    SoftwareCatalogEntry entry = software.entry();
    entry.name = QStringLiteral("Other");
    entry.iconURL = QStringLiteral("/icons/x.png");
    entry.version = QStringLiteral("2.0");
    software.setEntry(entry);
    software.setTokenConsumedToday(9);
    EXPECT_EQ(changed.count(), 0);

    // Starts at a value other than running, so the later expectation holds only if the lambda ran
    // and status() already returned the new value at that moment.
    SoftwareStatus seen = SoftwareStatus::notInstalled;
    QObject::connect(&software, &AISoftware::statusChanged, [&] { seen = software.status(); });
    software.setStatus(SoftwareStatus::running);
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(seen, SoftwareStatus::running); // observers read the new value
    software.setVersion(QStringLiteral("0.5.1"));
    software.setInstalledAt(QDateTime::currentDateTimeUtc());
    // The count runs on from the zero above: status, version and install time bring it to 3.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(software.id(), QStringLiteral("ollama"));
    // The silent setter still stored its value: 7 at the start, 9 now.
    EXPECT_EQ(software.tokenConsumedToday(), 9);
}
TEST(AISoftware, HasUpgradeIsALiteralContainmentTest) {
    struct Case {
        const char* installed;
        const char* latest;
        const char* command;
        bool expected;
    };
    // An upgrade needs a non-empty installed version, latest version and command, and an installed
    // text that does not contain the latest one. "0.5.10" contains "0.5.1", so the answer is
    // false; "0.6.0" does not, so it is true, with no numeric ordering involved. Letter case
    // counts: "1.2.0-RC" does not contain "1.2.0-rc".
    const Case cases[] = {
        {"0.5.0", "0.5.1", "up", true},       {"0.5.10", "0.5.1", "up", false},
        {"0.6.0", "0.5.1", "up", true},       {"", "0.5.1", "up", false},
        {"1.2.0-RC", "1.2.0-rc", "up", true}, {"0.5.1 (build 7)", "0.5.1", "up", false},
        {"0.5.0", "0.5.1", "", false},        {"0.5.0", "", "up", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.installed) + " / " + c.latest + " / " + c.command);
        test::SoftwareFields f;
        f.id = "x";
        f.version = c.installed;
        f.latestVersion = c.latest;
        f.upgradeCommand = c.command;
        EXPECT_EQ(test::makeSoftware(f)->hasUpgrade(), c.expected);
    }
}
