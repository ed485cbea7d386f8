// scripts/make-update-package run for real against the built app: the package it writes goes
// through the app's own installer (copy, hash, extraction, signature check against the built
// bundle) and carries the raised version.
#include "platform/Bundle.h"
#include "platform/CodeSignature.h"
#include "platform/ZipDiskImage.h"
#include "services/UpdateInstaller.h"
#include "support/UpdateFixtures.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace kavoro {
namespace {

// Expected versions are read from the built bundle's own Info dictionary instead of being written
// down here, so the cases hold when the app's version or build number changes.
QString builtValue(const QString& key) {
    return Bundle(QStringLiteral(KAVORO_BUILT_BUNDLE)).objectForInfoDictionaryKey(key).toString();
}

TEST(UpdatePackageScript, WritesAPackageTheAppsInstallerAcceptsWithTheRaisedVersion) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A freshly made key for the "another key" case. The inner scope closes the file, so its
    // contents are flushed to disk before the script is asked to read it.
    const QString foreignKey = dir.filePath(QStringLiteral("foreign.pem"));
    {
        QFile file(foreignKey);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test::makeSigningKey());
    }
    const QString builtVersion = builtValue(QStringLiteral("CFBundleShortVersionString"));
    const int builtNumber = builtValue(QStringLiteral("CFBundleVersion")).toInt();
    // Raises the last dotted part as a number, not as a digit: "1.4.9" splits into "1.4." and 9
    // and becomes "1.4.10". Without a dot lastIndexOf gives -1, so the kept part is empty and "7"
    // becomes "8".
    QString raised = builtVersion;
    raised = raised.left(raised.lastIndexOf(QLatin1Char('.')) + 1) +
             QString::number(raised.mid(raised.lastIndexOf(QLatin1Char('.')) + 1).toInt() + 1);

    // Rejected cases leave version and number empty because the loop moves on before reading them.
    // The build number case sits on the boundary: with a built number of 41 the default package
    // carries 42, while an explicit 41 must be refused.
    const struct {
        const char* label;
        QStringList arguments;
        bool accepted;
        QString version;
        QString number;
    } cases[] = {
        {"defaults raise both", {}, true, raised, QString::number(builtNumber + 1)},
        {"given version and build",
         {QStringLiteral("--version"), QStringLiteral("3.4.5"), QStringLiteral("--build"),
          QStringLiteral("777")},
         true,
         QStringLiteral("3.4.5"),
         QStringLiteral("777")},
        {"another key", {QStringLiteral("--key"), foreignKey}, false, {}, {}},
        {"a build number not above the app's",
         {QStringLiteral("--build"), QString::number(builtNumber)},
         false,
         {},
         {}},
        {"not a version", {QStringLiteral("--version"), QStringLiteral("1.x")}, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString out = dir.filePath(QStringLiteral("update.zip"));
        // The cases share one output path. Without the removal, the package of an accepted case
        // would still be there when a later rejected case checks that none exists.
        QFile::remove(out);
        QProcess script;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The script is pointed at the directory that holds the built bundle; the rest of the
        // environment is passed on as it is.
        env.insert(QStringLiteral("KAVORO_BUILD_DIR"), QFileInfo(QStringLiteral(KAVORO_BUILT_BUNDLE)).path());
        script.setProcessEnvironment(env);
        // Merged so that a failed expectation prints the script's error output along with its
        // normal output.
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral(KAVORO_SCRIPTS_DIR "/make-update-package"),
                     c.arguments + QStringList{out});
        ASSERT_TRUE(script.waitForFinished(120000));
        const QString said = QString::fromUtf8(script.readAll());
        if (!c.accepted) {
            EXPECT_NE(script.exitCode(), 0) << said.toStdString();
            EXPECT_FALSE(QFileInfo::exists(out)) << "nothing half-made is left";
            continue;
        }
        ASSERT_EQ(script.exitCode(), 0) << said.toStdString();
        // Both assignments must stand on one line, in this order and one space apart, with the
        // numbers the case expects.
        EXPECT_TRUE(said.contains(QStringLiteral("KAVORO_UPDATE_VERSION=") + c.version +
                                  QStringLiteral(" KAVORO_UPDATE_BUILD=") + c.number))
            << said.toStdString();

        QDir(dir.path()).mkpath(QStringLiteral("tmp"));
        UpdateInstaller::Settings settings;
        settings.temporaryDirectory = dir.filePath(QStringLiteral("tmp"));
        settings.runningBundlePath = QStringLiteral(KAVORO_BUILT_BUNDLE);
        settings.diskImage = std::make_shared<ZipDiskImage>(settings.temporaryDirectory);
        settings.offeredBuildNumber = c.number.toLongLong(); // what KAVORO_UPDATE_BUILD offers
        QFile package(out);
        ASSERT_TRUE(package.open(QIODevice::ReadOnly));
        // The hash is taken over the package file as written, in lower-case hex, and handed to the
        // installer as the expected value.
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash(package.readAll(), QCryptographicHash::Sha256).toHex());
        const auto outcome = UpdateInstaller::install(settings, out, hash, {});
        // An ASSERT leaves the whole test, so the remaining cases do not run; the EXPECTs after it
        // let the loop go on.
        ASSERT_TRUE(outcome.succeeded()) << outcome.errorText.toStdString();
        const Bundle installed(outcome.bundlePath);
        EXPECT_EQ(
            installed.objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString(),
            c.version);
        EXPECT_EQ(installed.objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")).toString(),
                  c.number);
        EXPECT_TRUE(QFileInfo(outcome.bundlePath + QStringLiteral("/Contents/MacOS/Kavoro")).isExecutable());
        QDir(outcome.workDirectory).removeRecursively();
    }
}

} // namespace
} // namespace kavoro
