// The dev service's demo entries for OpenClaw and Hermes install the project's stand-ins, so the
// agent flows can be tried with scripts/run; they never touch a program that is not a stand-in.
#include "services/HermesService.h"
#include "services/OpenClawCommands.h"
#include "services/OpenClawService.h"
#include "services/QQBotCommands.h"
#include "services/ShellService.h"

#include "support/DevServiceProcess.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kavoro;
using namespace kavoro::test;

namespace {

// Switches the demo on before fetching, because the catalog has no agent entries until then, and
// reads it with curl through the caller's shell. A failed fetch or a reply that isn't JSON parses
// to an empty object, so the loop has nothing to visit and the result is the same empty entry as
// for an unknown id. Callers test isEmpty() to tell.
QJsonObject demoEntry(ShellService& shell, const QString& id) {
    auto& service = DevServiceProcess::shared();
    service.offerAgentDemo();
    const ShellResult result =
        await(shell.run(QStringLiteral("curl -fsS %1/api/v1/software/catalog").arg(service.origin())));
    const QJsonArray entries =
        QJsonDocument::fromJson(result.output.toUtf8()).object().value("data").toArray();
    for (const QJsonValue& entry : entries)
        if (entry.toObject().value("id").toString() == id)
            return entry.toObject();
    return {};
}

// A key the entry lacks gives an empty string, not an error, so tests assert that the entry is
// there first.
QString command(const QJsonObject& entry, const char* key) {
    return entry.value(QLatin1String(key)).toString();
}

TEST(DevServiceDemoCatalog, OfferedOnlyWhenAskedFor) {
    TemporaryHome home;
    ShellService shell(home.path());
    // This fetch has to come before demoEntry, which turns the demo on in the same shared process.
    const ShellResult plain = await(shell.run(
        QStringLiteral("curl -fsS %1/api/v1/software/catalog").arg(DevServiceProcess::shared().origin())));
    // The quotes are part of the search, so only a complete JSON string matches, not a longer text
    // containing the word.
    EXPECT_FALSE(plain.output.contains(QStringLiteral("\"openclaw\"")));
    EXPECT_FALSE(demoEntry(shell, QStringLiteral("openclaw")).isEmpty());
    // demoEntry left the demo switched on in the shared process, so the instance is reset instead
    // of keeping that state.
    DevServiceProcess::instance().reset();
}

TEST(DevServiceDemoCatalog, OpenClawEntryInstallsTheStandInWhereTheFlowsFindIt) {
    TemporaryHome home;
    ShellService shell(home.path());
    const QJsonObject entry = demoEntry(shell, QStringLiteral("openclaw"));
    ASSERT_FALSE(entry.isEmpty());
    // Detection must fail in the fresh home, otherwise its success after the install would prove
    // nothing.
    EXPECT_NE(await(shell.run(command(entry, "detectCommand"))).exitCode, 0);

    const ShellResult installed = await(shell.run(command(entry, "installCommand")));
    ASSERT_EQ(installed.exitCode, 0) << qPrintable(installed.error);
    EXPECT_EQ(await(shell.run(command(entry, "detectCommand"))).exitCode, 0);
    EXPECT_TRUE(await(shell.run(OpenClawCommands::version())).output.startsWith(QStringLiteral("OpenClaw ")));

    // The flows run against it: approvals through the program, the QQ bot channel.
    OpenClawService service([&] { return home.path(); }, &shell);
    // The setting is written and then read back through the service, which works on the temporary
    // home and shares the shell the install used.
    await(service.disableApprovals());
    EXPECT_TRUE(await(service.isApprovalsDisabled()));
    const auto steps =
        QQBotCommands::steps(QString(), {QStringLiteral("12345678"), QStringLiteral("abcdefghij0123456789")});
    // Runs the first two steps in list order, each with its own environment. The streamed output
    // is dropped, since only the exit code counts.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(await(shell.runWithStreaming(
                      steps[i].cmd, [](const QString&) {}, steps[i].environment)),
                  0);
    EXPECT_TRUE(service.isQQBotConnected());
    // Runs in a home that the approval and channel steps have already changed, and without the
    // KAVORO variables that the Hermes test sets.
    const ShellResult configured = await(shell.run(command(entry, "configCommand")));
    EXPECT_EQ(configured.exitCode, 0) << qPrintable(configured.error);
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral(".openclaw/openclaw.json"))));

    EXPECT_EQ(await(shell.run(command(entry, "uninstallCommand"))).exitCode, 0);
    // The whole directory has to go, including the configuration written above, not just the
    // program.
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral(".openclaw"))));
}

TEST(DevServiceDemoCatalog, OpenClawEntryLeavesARealInstallationAlone) {
    const QByteArray real = "#!/bin/sh\necho the real one\n";
    // Either file alone must block the install: the program without a configuration, or a
    // configuration without the program. Each case gets its own home, so one can't hide the other.
    for (const char* existing : {".openclaw/bin/openclaw", ".openclaw/openclaw.json"}) {
        SCOPED_TRACE(existing);
        TemporaryHome home;
        home.write(QString::fromLatin1(existing), real, true);
        ShellService shell(home.path());
        const QJsonObject entry = demoEntry(shell, QStringLiteral("openclaw"));
        const ShellResult install = await(shell.run(command(entry, "installCommand")));
        // Exactly 1 together with the message identifies the deliberate refusal; another failure,
        // such as a missing tool, would not produce this text.
        EXPECT_EQ(install.exitCode, 1);
        EXPECT_TRUE(install.error.contains(QStringLiteral("不是演示程序"))) << qPrintable(install.error);
        // Uninstalling must refuse as well, or it would delete files the demo never installed. The
        // file is read only after both commands have run.
        EXPECT_NE(await(shell.run(command(entry, "uninstallCommand"))).exitCode, 0);
        QFile file(home.filePath(QString::fromLatin1(existing)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), real);
        EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral(".openclaw/node/bin/node"))));
    }
}

TEST(DevServiceDemoCatalog, HermesEntryInstallsTheStandInThatConfiguresAndChats) {
    TemporaryHome home;
    ShellService shell(home.path());
    const QJsonObject entry = demoEntry(shell, QStringLiteral("hermes"));
    ASSERT_FALSE(entry.isEmpty());
    EXPECT_NE(await(shell.run(command(entry, "detectCommand"))).exitCode, 0);
    const ShellResult installed = await(shell.run(command(entry, "installCommand")));
    ASSERT_EQ(installed.exitCode, 0) << qPrintable(installed.error);
    EXPECT_EQ(await(shell.run(command(entry, "detectCommand"))).exitCode, 0);

    // The configuration the app's own configure step writes, run twice: values are replaced.
    for (const char* url : {"http://first.test/v1", "http://gateway.test/v1"}) {
        // The assignments end with a semicolon, so they are shell variables for all of
        // configCommand and not the environment of a single program.
        const ShellResult configured = await(shell.run(
            QStringLiteral("KAVORO_API_URL=%1 KAVORO_API_KEY=sk-demo; ").arg(QString::fromLatin1(url)) +
            command(entry, "configCommand")));
        ASSERT_EQ(configured.exitCode, 0) << qPrintable(configured.error);
    }
    QFile config(home.filePath(QStringLiteral(".hermes/config.yaml")));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    // Compares the whole file: had the second run appended, first.test would still be there beside
    // gateway.test.
    EXPECT_EQ(config.readAll(), "model:\n  provider: openai-api\n  base_url: http://gateway.test/v1\n");
    // Closed because the same QFile is opened again below for appending, and opening an open file
    // fails.
    config.close();
    QFile env(home.filePath(QStringLiteral(".hermes/.env")));
    ASSERT_TRUE(env.open(QIODevice::ReadOnly));
    EXPECT_EQ(env.readAll(), "OPENAI_API_KEY=sk-demo\n");
    // Masks out all but the group and other read bits; an empty result means neither is set on the
    // file holding the key.
    EXPECT_EQ(env.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    // Approvals turned off by the app stay off across a later configuration.
    const QString off = HermesService::textWithApprovalsOff(QString());
    // The text was built from empty input, so it holds just the approval setting and can follow
    // the model section already in the file.
    ASSERT_TRUE(config.open(QIODevice::Append));
    config.write(off.toUtf8());
    // Closing flushes the buffered text, which the shell command below must find on disk.
    config.close();
    ASSERT_EQ(await(shell.run(QStringLiteral("KAVORO_API_URL=x KAVORO_API_KEY=y; ") + command(entry, "configCommand")))
                  .exitCode,
              0);
    // A new service object has no earlier state, so the answer comes from what the last
    // configuration left in the home.
    EXPECT_TRUE(HermesService(home.path()).isApprovalsDisabled());

    // The chat the launcher opens in a terminal.
    const ShellResult chat =
        await(shell.run(QStringLiteral("printf 'hello\\n' | ~/.local/bin/hermes chat")));
    EXPECT_TRUE(chat.output.contains(QStringLiteral("Hermes（演示）：hello"))) << qPrintable(chat.output);

    EXPECT_EQ(await(shell.run(command(entry, "uninstallCommand"))).exitCode, 0);
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral(".local/bin/hermes"))));
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral(".hermes"))));
}

TEST(DevServiceDemoCatalog, HermesEntryLeavesARealInstallationAlone) {
    const QByteArray real = "#!/bin/sh\necho the real one\n";
    TemporaryHome home;
    // The program sits at the path where the demo would install its own, so both commands meet a
    // file that isn't theirs.
    home.write(QStringLiteral(".local/bin/hermes"), real, true);
    ShellService shell(home.path());
    const QJsonObject entry = demoEntry(shell, QStringLiteral("hermes"));
    const ShellResult install = await(shell.run(command(entry, "installCommand")));
    EXPECT_EQ(install.exitCode, 1);
    EXPECT_TRUE(install.error.contains(QStringLiteral("不是演示程序"))) << qPrintable(install.error);
    EXPECT_NE(await(shell.run(command(entry, "uninstallCommand"))).exitCode, 0);
    QFile file(home.filePath(QStringLiteral(".local/bin/hermes")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), real);
}

} // namespace
