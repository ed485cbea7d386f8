/*
 * Runs the signing tool as a separate process and judges it by its exit code: 0 for success, 1 for
 * a bundle that no longer verifies, 2 for wrong usage. The signing test takes one temporary bundle
 * through steps that build on each other, from a missing key to a changed executable.
 * CodeSignature reads the same bundle in this process, so the tool and the library must agree.
 */
#include "platform/CodeSignature.h"
#include "support/UpdateFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace kavoro {
namespace {

// Returns -1 when the tool does not start, crashes or runs past a minute, which keeps these apart
// from its own exit codes.
int runTool(const QStringList& arguments, QByteArray* output = nullptr) {
    QProcess tool;
    tool.start(QStringLiteral(KAVORO_SIGN_BUNDLE_PATH), arguments);
    if (!tool.waitForFinished(60000))
        return -1;
    if (output)
        *output = tool.readAllStandardOutput();
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

TEST(SignBundleToolTest, SignsWithAKeyItMakesAndVerifies) {
    QTemporaryDir dir;
    const QString bundle = test::makeBundle(dir.path());
    const QString key = dir.filePath(QStringLiteral("keys/dev.pem"));
    EXPECT_NE(runTool({QStringLiteral("--key"), key, bundle}), 0); // no key, none made
    QDir().mkpath(dir.filePath(QStringLiteral("keys")));
    ASSERT_EQ(runTool({QStringLiteral("--key"), key, QStringLiteral("--generate-key"), bundle}), 0);
    // The key file must not be readable by group or others, so both bits have to be clear.
    EXPECT_EQ(QFile(key).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());

    QByteArray output;
    ASSERT_EQ(runTool({QStringLiteral("--verify"), bundle}, &output), 0);
    EXPECT_TRUE(output.startsWith("com.kavoro.app ")) << output.toStdString();
    const auto identity = CodeSignature::verify(bundle);
    ASSERT_TRUE(identity);
    // Signing again with the same key keeps the signer.
    ASSERT_EQ(runTool({QStringLiteral("--key"), key, QStringLiteral("--generate-key"), bundle}), 0);
    EXPECT_EQ(CodeSignature::verify(bundle), identity);

    // Appending after signing changes the signed content, so verification must now fail.
    QFile executable(bundle + QStringLiteral("/Contents/MacOS/Kavoro"));
    ASSERT_TRUE(executable.open(QIODevice::Append));
    executable.write("echo changed\n");
    executable.close();
    EXPECT_EQ(runTool({QStringLiteral("--verify"), bundle}), 1);
}

TEST(SignBundleToolTest, WrongUsageIsRefused) {
    EXPECT_EQ(runTool({}), 2);
    EXPECT_EQ(runTool({QStringLiteral("--verify")}), 2);
    EXPECT_EQ(runTool({QStringLiteral("--key"), QStringLiteral("k.pem"), QStringLiteral("--verify"),
                       QStringLiteral("b")}),
              2);
    EXPECT_EQ(runTool({QStringLiteral("--bogus"), QStringLiteral("b")}), 2);
}

} // namespace
} // namespace kavoro
