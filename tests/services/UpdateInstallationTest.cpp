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
#include <QTemporaryDir>

namespace kavoro {
namespace {

using test::BundleSpec;
using test::DevServiceProcess;

class UpdateInstallationTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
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
        env.handOver = [this](const QString& work, const QString& bundle, UpdateCheckService::FailureHandler,
                              UpdateCheckService::StepHandler) {
            events.append(QStringLiteral("handOver"));
            handedWork = work;
            handedBundle = bundle;
        };
        env.alert = [this](const QString& text) { events.append(QStringLiteral("alert: ") + text); };
    }

    // A package holding a new bundle signed by `signer`.
    QString package(const QByteArray& signer) {
        const QString content = dir.filePath(QStringLiteral("content"));
        QDir(content).removeRecursively();
        test::signBundle(test::makeBundle(content, BundleSpec{.version = QStringLiteral("2.0.0"),
                                                              .build = QStringLiteral("2")}),
                         signer);
        const QString zip = dir.filePath(QStringLiteral("offered.zip"));
        QFile::remove(zip);
        test::zipDirectory(content, zip);
        return zip;
    }

    void install(UpdateCheckService& updater, const QString& file, const QString& hash) {
        updater.installUpdate(
            file, hash, [this] { events.append(QStringLiteral("failure")); },
            [this](const QString& step) { events.append(QStringLiteral("step: ") + step); });
        ASSERT_TRUE(test::waitUntil([this] {
            return events.contains(QStringLiteral("handOver")) ||
                   (!events.isEmpty() && events.last().startsWith(QStringLiteral("alert: ")));
        }));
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
    const auto offer = test::await(updater.checkForUpdates());
    ASSERT_TRUE(offer);
    ASSERT_FALSE(offer->fileHash.isEmpty());

    std::optional<UpdateDownloadResult> downloaded;
    updater.downloadUpdate(*offer, {}, [&](const UpdateDownloadResult& r) { downloaded = r; });
    ASSERT_TRUE(test::waitUntil([&] { return downloaded.has_value(); }));
    ASSERT_TRUE(downloaded->succeeded()) << downloaded->errorText.toStdString();

    install(updater, *downloaded->file, offer->fileHash);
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
    test::copyBuiltBundle(content, QStringLiteral("9.1.0"), QStringLiteral("91"));
    const QString zip = dir.filePath(QStringLiteral("release.zip"));
    test::zipDirectory(content, zip);
    service.offerUpdate({{"package_path", zip}, {"version", "9.1.0"}, {"build_number", 91}});

    UpdateCheckService updater(env);
    const auto offer = test::await(updater.checkForUpdates());
    ASSERT_TRUE(offer);
    std::optional<UpdateDownloadResult> downloaded;
    updater.downloadUpdate(*offer, {}, [&](const UpdateDownloadResult& r) { downloaded = r; });
    ASSERT_TRUE(test::waitUntil([&] { return downloaded.has_value(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(downloaded->succeeded()) << downloaded->errorText.toStdString();
    install(updater, *downloaded->file, offer->fileHash);
    ASSERT_TRUE(events.contains(QStringLiteral("handOver"))) << events.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Bundle(handedBundle)
                  .objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString"))
                  .toString(),
              QStringLiteral("9.1.0"));
}

TEST_F(UpdateInstallationTest, AFailureCallsBackBeforeTheAlert) {
    const QString zip = package(test::makeSigningKey());
    UpdateCheckService updater(env);
    install(updater, zip, {});
    ASSERT_GE(events.size(), 2);
    EXPECT_EQ(events.mid(events.size() - 2),
              (QStringList{QStringLiteral("failure"),
                           QStringLiteral("alert: 新版本代码签名验证失败，更新已取消")}));
    EXPECT_FALSE(events.contains(QStringLiteral("handOver")));
    EXPECT_TRUE(events.contains(QStringLiteral("step: 正在复制新版本...")));
}

TEST_F(UpdateInstallationTest, AWrongHashStopsBeforeTheImageIsOpened) {
    const QString zip = package(key);
    UpdateCheckService updater(env);
    install(updater, zip, QStringLiteral("00"));
    EXPECT_EQ(events, (QStringList{QStringLiteral("step: 正在验证安装包完整性..."), QStringLiteral("failure"),
                                   QStringLiteral("alert: 更新包哈希验证失败，文件可能已损坏")}));
}

} // namespace
} // namespace kavoro
