// The self-updater's road in core: check, download and install against the dev service,
// up to the hand-over to the relaunch.
#include "platform/Bundle.h"
#include "platform/CodeSignature.h"
#include "platform/ZipDiskImage.h"
#include "services/UpdateCheckService.h"
#include "support/DevServiceProcess.h"
#include "support/TaskProbe.h"
#include "support/UpdateFixtures.h"
#include "utilities/BuildSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>

namespace kavoro {
namespace {

using test::BundleSpec;
using test::DevServiceProcess;

// Fixture for the whole path from the version check to the hand-over. It signs a bundle of build 1
// as the running app and keeps what the service reports in events, in order of arrival, which is
// what the tests compare. Each test finishes its changes to env and then constructs its own
// UpdateCheckService from it. events is not cleared and install() waits on its contents, so one
// test can run one installation with this helper.
class UpdateInstallationTest : public testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The running app and the packages meant to be accepted are signed with this key; a
        // package signed with another one represents a different signer.
        key = test::makeSigningKey();
        running = test::makeBundle(dir.filePath(QStringLiteral("Applications")));
        test::signBundle(running, key);
        QDir(dir.path()).mkpath(QStringLiteral("tmp"));
        env.updateOrigin = service.origin();
        env.productKey = BuildSettings::current().productKey;
        env.signingSecret = BuildSettings::current().signingSecret;
        env.cacheDirectory = dir.filePath(QStringLiteral("cache"));
        env.temporaryDirectory = dir.filePath(QStringLiteral("tmp"));
        env.runningBundlePath = running;
        env.bundleVersion = QStringLiteral("1");
        env.diskImage = std::make_shared<ZipDiskImage>(dir.filePath(QStringLiteral("tmp")));
        // Records the hand-over and starts nothing, so the running bundle stays in place and the
        // test can look at the new one.
        env.handOver = [this](const QString& work, const QString& bundle, UpdateCheckService::FailureHandler,
                              UpdateCheckService::StepHandler) {
            events.append(QStringLiteral("handOver"));
            handedWork = work;
            handedBundle = bundle;
        };
        env.alert = [this](const QString& text) { events.append(QStringLiteral("alert: ") + text); };
    }

    // A package holding a bundle of `build` signed by `signer`.
    QString package(const QByteArray& signer, const QString& build = QStringLiteral("2")) {
        const QString content = dir.filePath(QStringLiteral("content"));
        // Emptied first, so a second call does not pack the earlier bundle along. The zip keeps
        // its name, so an offer made earlier would then name the new package.
        QDir(content).removeRecursively();
        test::signBundle(
            test::makeBundle(content, BundleSpec{.version = QStringLiteral("2.0.0"), .build = build}),
            signer);
        const QString zip = dir.filePath(QStringLiteral("offered.zip"));
        QFile::remove(zip);
        test::zipDirectory(content, zip);
        return zip;
    }

    void install(UpdateCheckService& updater, const QString& file, const QString& hash, qint64 build = 2) {
        updater.installUpdate(
            file, hash, build, [this] { events.append(QStringLiteral("failure")); },
            [this](const QString& step) { events.append(QStringLiteral("step: ") + step); });
        // Ends at the hand-over or when an alert is the last event. The failure callback comes
        // before the alert, so by then both are recorded.
        ASSERT_TRUE(test::waitUntil([this] {
            return events.contains(QStringLiteral("handOver")) ||
                   (!events.isEmpty() && events.last().startsWith(QStringLiteral("alert: ")));
        }));
    }

    // The app's road: check, download the offer and install it with its hash and build.
    void checkDownloadAndInstall(UpdateCheckService& updater, std::optional<AppVersionInfo>& offer) {
        // The offer goes back through the parameter because ASSERT needs a void function. A fatal
        // failure leaves this helper and not the test itself, hence the ASSERT_NO_FATAL_FAILURE
        // around the calls.
        offer = test::await(updater.checkForUpdates());
        ASSERT_TRUE(offer);
        // An empty hash makes the installer skip the integrity step, which would then go untested.
        ASSERT_FALSE(offer->fileHash.isEmpty());
        std::optional<UpdateDownloadResult> downloaded;
        updater.downloadUpdate(*offer, {}, [&](const UpdateDownloadResult& r) { downloaded = r; });
        ASSERT_TRUE(test::waitUntil([&] { return downloaded.has_value(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(downloaded->succeeded()) << downloaded->errorText.toStdString();
        install(updater, *downloaded->file, offer->fileHash, offer->buildNumber);
    }

    DevServiceProcess& service = DevServiceProcess::shared();
    QTemporaryDir dir;
    QByteArray key;
    QString running;
    UpdateCheckService::Environment env;
    QStringList events;
    QString handedWork;
    QString handedBundle;
};

TEST_F(UpdateInstallationTest, CheckDownloadAndInstallHandOverAVerifiedBundle) {
    service.offerUpdate({{"package_path", package(key)}, {"version", "2.0.0"}, {"build_number", 2}});
    UpdateCheckService updater(env);
    std::optional<AppVersionInfo> offer;
    ASSERT_NO_FATAL_FAILURE(checkDownloadAndInstall(updater, offer));
    // The whole list is compared, so a failure, an alert or a second hand-over would be noticed as
    // well.
    EXPECT_EQ(events, (QStringList{QStringLiteral("step: 正在验证安装包完整性..."),
                                   QStringLiteral("step: 正在准备安装包..."),
                                   QStringLiteral("step: 正在挂载安装镜像..."),
                                   QStringLiteral("step: 正在复制新版本..."), QStringLiteral("handOver")}));
    EXPECT_EQ(QFileInfo(handedBundle).absolutePath(), handedWork);
    EXPECT_TRUE(CodeSignature::satisfiesRequirementOf(handedBundle, running));
    EXPECT_EQ(Bundle(handedBundle).objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")).toString(),
              QStringLiteral("2"));
}

TEST_F(UpdateInstallationTest, TheBuiltAppAcceptsANewerBuiltApp) {
    env.runningBundlePath = test::copyBuiltBundle(dir.filePath(QStringLiteral("installed")));
    const QString content = dir.filePath(QStringLiteral("release"));
    // Both sides are copies of the built bundle here; the new one is given version 9.1.0 and build
    // 91. env.bundleVersion is still 1, so 91 counts as newer in the check.
    test::copyBuiltBundle(content, QStringLiteral("9.1.0"), QStringLiteral("91"));
    const QString zip = dir.filePath(QStringLiteral("release.zip"));
    test::zipDirectory(content, zip);
    service.offerUpdate({{"package_path", zip}, {"version", "9.1.0"}, {"build_number", 91}});

    UpdateCheckService updater(env);
    std::optional<AppVersionInfo> offer;
    ASSERT_NO_FATAL_FAILURE(checkDownloadAndInstall(updater, offer));
    ASSERT_TRUE(events.contains(QStringLiteral("handOver"))) << events.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Bundle(handedBundle)
                  .objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString"))
                  .toString(),
              QStringLiteral("9.1.0"));
}

// Whoever answers the version check can name any validly signed build: an older one is
// neither offered nor installed, whatever build number the reply gives it.
TEST_F(UpdateInstallationTest, AnOlderSignedBuildIsNeitherOfferedNorInstalled) {
    // Rebuilt in the same place, since env.runningBundlePath already points there, and signed
    // again with the same key. The build has to be set to 999 both in the bundle and in
    // env.bundleVersion.
    QDir(running).removeRecursively();
    test::signBundle(test::makeBundle(dir.filePath(QStringLiteral("Applications")),
                                      BundleSpec{.build = QStringLiteral("999")}),
                     key);
    env.bundleVersion = QStringLiteral("999");
    const QString oldBuild = package(key, QStringLiteral("1"));

    // Offered as build 1000: downloaded, then refused once the bundle shows its build.
    service.offerUpdate({{"package_path", oldBuild}, {"version", "10.0.0"}, {"build_number", 1000}});
    // 1000 is above 999, so the check lets the offer through. The bundle's own build is 1, and the
    // installer goes by that and not by the number in the reply alone.
    UpdateCheckService updater(env);
    std::optional<AppVersionInfo> offer;
    ASSERT_NO_FATAL_FAILURE(checkDownloadAndInstall(updater, offer));
    EXPECT_FALSE(events.contains(QStringLiteral("handOver")));
    ASSERT_GE(events.size(), 2);
    EXPECT_EQ(events.mid(events.size() - 2),
              (QStringList{QStringLiteral("failure"),
                           QStringLiteral("alert: 更新包不是所提供的新版本，更新已取消")}));

    // Offered as what it is, or as the running build: not offered at all.
    for (const int build : {1, 999}) {
        SCOPED_TRACE(build);
        // A handwritten reply that claims has_update is true, so the refusal has to come from
        // comparing the build numbers. 1 is older than 999, and 999 is equal to it, which is not
        // newer either.
        service.setReply(
            {.path = QStringLiteral("/api/v1/update/check"),
             .body = QStringLiteral(R"({"code":0,"data":{"has_update":true,"latest_version":"1.0.0",)"
                                    R"("build_number":%1,"download_url":"%2","file_hash":"%3"}})")
                         .arg(build)
                         .arg(DevServiceProcess::packagePath(), offer->fileHash)
                         .toUtf8()});
        EXPECT_FALSE(test::await(updater.checkForUpdates()));
    }
}

TEST_F(UpdateInstallationTest, AFailureCallsBackBeforeTheAlert) {
    // Signed with a fresh key that the running app does not share. No hash is given below, so the
    // package gets as far as the signature check.
    const QString zip = package(test::makeSigningKey());
    UpdateCheckService updater(env);
    install(updater, zip, {});
    ASSERT_GE(events.size(), 2);
    EXPECT_EQ(events.mid(events.size() - 2),
              (QStringList{QStringLiteral("failure"),
                           QStringLiteral("alert: 新版本代码签名验证失败，更新已取消")}));
    EXPECT_FALSE(events.contains(QStringLiteral("handOver")));
    // The copy step was reached, so the verdict on the signature comes after copying has begun.
    EXPECT_TRUE(events.contains(QStringLiteral("step: 正在复制新版本...")));
}

TEST_F(UpdateInstallationTest, AWrongHashStopsBeforeTheImageIsOpened) {
    const QString zip = package(key);
    UpdateCheckService updater(env);
    install(updater, zip, QStringLiteral("00"));
    // No step follows the integrity one: the package is neither prepared nor mounted when its hash
    // is wrong.
    EXPECT_EQ(events, (QStringList{QStringLiteral("step: 正在验证安装包完整性..."), QStringLiteral("failure"),
                                   QStringLiteral("alert: 更新包哈希验证失败，文件可能已损坏")}));
}

// Declared ahead because the case struct takes this class in its function type, while the class
// needs the struct as its parameter type.
class UpdateInstallationLeftoverTest;

struct RefusedPackageCase {
    const char* name;
    std::function<QString(UpdateInstallationLeftoverTest& t)> package; // the package file to offer
    bool wrongHash;
    QString alert;
};

class UpdateInstallationLeftoverTest : public UpdateInstallationTest,
                                       public testing::WithParamInterface<RefusedPackageCase> {
public:
    // The helpers are public, as is the fixture's key, so that the lambdas in the case table can
    // use them from outside the class.
    QString signedBy(const QByteArray& signer) { return package(signer); }
    QString bomb() {
        const QString zip = dir.filePath(QStringLiteral("bomb.zip"));
        // One directory entry with Unix mode 040755 and one file of zeros that unpacks to 1 GiB,
        // or 1,073,741,824 bytes.
        test::writeZip(zip, {{"Kavoro.app/", {}, 040755},
                             {.name = "Kavoro.app/Contents/zeros", .zeros = qint64(1) << 30}});
        return zip;
    }
    QString notAZip() {
        const QString path = dir.filePath(QStringLiteral("page.zip"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(300 * 1024, 'x'));
        return path;
    }
};

// Whatever refuses a downloaded package, nothing of it stays in the temporary directory or the
// caches directory.
TEST_P(UpdateInstallationLeftoverTest, ARefusedPackageLeavesNothingBehind) {
    const RefusedPackageCase& c = GetParam();
    SCOPED_TRACE(c.name);
    QJsonObject offer{{"package_path", c.package(*this)}, {"version", "2.0.0"}, {"build_number", 2}};
    if (c.wrongHash)
        offer.insert("file_hash", QString(64, QLatin1Char('0')));
    service.offerUpdate(offer);
    UpdateCheckService updater(env);
    const auto found = test::await(updater.checkForUpdates());
    ASSERT_TRUE(found);
    std::optional<UpdateDownloadResult> downloaded;
    updater.downloadUpdate(*found, {}, [&](const UpdateDownloadResult& r) { downloaded = r; });
    ASSERT_TRUE(test::waitUntil([&] { return downloaded.has_value(); }));
    ASSERT_TRUE(downloaded->succeeded()) << downloaded->errorText.toStdString();

    // The hash comes from the offer and the build stays at the default of 2, which matches it, so
    // the case alone decides why the package is refused.
    install(updater, *downloaded->file, found->fileHash);
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last(), QStringLiteral("alert: ") + c.alert);
    EXPECT_FALSE(events.contains(QStringLiteral("handOver")));
    EXPECT_EQ(test::bytesBelow(env.temporaryDirectory), 0)
        << QDir(env.temporaryDirectory)
               .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
               .join(", ")
               .toStdString();
    // The downloaded package itself is gone too, not just what was unpacked from it.
    EXPECT_EQ(test::bytesBelow(env.cacheDirectory), 0);
}

// In the wrong-hash case the signer is the right one, so the hash is what causes the refusal. The
// bomb and the file that is no zip end with the same message, because both fail while unpacking.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateInstallationLeftoverTest,
    testing::Values(RefusedPackageCase{"wrong hash",
                                       [](UpdateInstallationLeftoverTest& t) { return t.signedBy(t.key); },
                                       true, QStringLiteral("更新包哈希验证失败，文件可能已损坏")},
                    RefusedPackageCase{
                        "other signer",
                        [](UpdateInstallationLeftoverTest& t) { return t.signedBy(test::makeSigningKey()); },
                        false, QStringLiteral("新版本代码签名验证失败，更新已取消")},
                    RefusedPackageCase{"zip bomb", [](UpdateInstallationLeftoverTest& t) { return t.bomb(); },
                                       false, QStringLiteral("解压更新包失败")},
                    RefusedPackageCase{"not a zip",
                                       [](UpdateInstallationLeftoverTest& t) { return t.notAZip(); }, false,
                                       QStringLiteral("解压更新包失败")}),
    [](const testing::TestParamInfo<RefusedPackageCase>& info) {
        return "Case" + std::to_string(info.index);
    });

} // namespace
} // namespace kavoro
