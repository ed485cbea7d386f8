/*
 * Drives the disk image wrapper against a shell script instead of the real hdiutil, so that no
 * image is mounted. The script logs its arguments and answers "attach" from files the test
 * prepares, which lets a test fix both the reply and the exit status before the call. The
 * parameterised suite skips the process altogether and feeds reply bytes straight to the parser.
 * Throughout, two kinds of failure are told apart: a DiskImageError for an image that cannot be
 * used, and another DescribedError when the tool cannot run or its reply cannot be parsed.
 */
#include "platform/HdiutilDiskImage.h"
#include "platform/DiskImageError.h"
#include "utilities/DescribedError.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace kavoro {
namespace {

// Wraps a body in the least XML that still counts as a property list; body goes in unescaped, so
// it must be well-formed itself.
QByteArray plist(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

// A stand-in hdiutil: logs each call's arguments, answers "attach" with a prepared reply and
// exit status.
class HdiutilStandIn {
public:
    // The reply and status files exist before the script can run, so an attach without a prior
    // answer() prints nothing and exits 0. Each argument is logged with a trailing bar and each
    // call ends with a newline, so "detach /V" becomes the line "detach|/V|". Any command but
    // attach exits with 3, which is how the detach test gets a failing status.
    HdiutilStandIn() {
        write(QStringLiteral("reply"), {});
        write(QStringLiteral("status"), "0");
        write(QStringLiteral("hdiutil"),
              "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + QFile::encodeName(path("log")) + "'\necho >> '" +
                  QFile::encodeName(path("log")) + "'\nif [ \"$1\" = attach ]; then cat '" +
                  QFile::encodeName(path("reply")) + "'; exit $(cat '" + QFile::encodeName(path("status")) +
                  "'); fi\nexit 3\n");
        // The shell has to read the script as well as execute it, hence both bits. write() has
        // closed the file by now; a file still open for writing may be refused for execution.
        QFile(path("hdiutil")).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    QString tool() const { return path("hdiutil"); }
    // Both files are replaced on every call, so a status set earlier does not linger: leaving out
    // the second argument puts it back to 0.
    void answer(const QByteArray& reply, int status = 0) {
        write(QStringLiteral("reply"), reply);
        write(QStringLiteral("status"), QByteArray::number(status));
    }
    // One entry per call, in call order. The log appears with the first call, so a file that
    // cannot be opened means no calls, and the empty part after the last newline is dropped.
    QStringList calls() const {
        QFile file(path("log"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    void write(const QString& name, const QByteArray& content) {
        QFile file(m_dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(content);
    }
    // Owns the script and its files and deletes them with the object, so the path from tool() is
    // good only while this object lives.
    QTemporaryDir m_dir;
};

TEST(HdiutilDiskImageTest, AttachPassesThePackageAndTakesTheFirstMountPoint) {
    HdiutilStandIn hdiutil;
    // Only the third entity qualifies: the first has no mount point and the second has one that is
    // an integer, and both are passed over without an error. The fourth shows that the search
    // stops at the first match.
    hdiutil.answer(plist("<dict><key>system-entities</key><array>"
                         "<dict><key>content-hint</key><string>GUID_partition_scheme</string></dict>"
                         "<dict><key>mount-point</key><integer>7</integer></dict>"
                         "<dict><key>mount-point</key><string>/Volumes/Kavoro</string></dict>"
                         "<dict><key>mount-point</key><string>/Volumes/Other</string></dict>"
                         "</array></dict>"));
    HdiutilDiskImage image(hdiutil.tool());
    EXPECT_EQ(image.attach(QStringLiteral("/tmp/a b/update.zip")), QStringLiteral("/Volumes/Kavoro"));
    // The blank in the package path stays inside one argument, because the log would otherwise
    // show a bar in its place.
    EXPECT_EQ(hdiutil.calls(),
              QStringList{QStringLiteral("attach|/tmp/a b/update.zip|-nobrowse|-noverify|-plist|")});
}

// The script exits with 3 for both calls, so the test passes only if neither call throws on a
// non-zero status. The log shows that the forced variant differs by the added -force.
TEST(HdiutilDiskImageTest, DetachAndForcedDetachIgnoreTheStatus) {
    HdiutilStandIn hdiutil;
    HdiutilDiskImage image(hdiutil.tool());
    image.detach(QStringLiteral("/Volumes/Kavoro"));
    image.forceDetach(QStringLiteral("/Volumes/Kavoro"));
    EXPECT_EQ(hdiutil.calls(), (QStringList{QStringLiteral("detach|/Volumes/Kavoro|-quiet|"),
                                            QStringLiteral("detach|/Volumes/Kavoro|-quiet|-force|")}));
}

TEST(HdiutilDiskImageTest, ANonZeroAttachStatusIsAnUnusableImage) {
    HdiutilStandIn hdiutil;
    // The reply alone would yield a mount point, so the status of 1 is the only reason left to
    // fail. The single logged call shows that attach neither retries nor detaches afterwards.
    hdiutil.answer(plist("<dict><key>system-entities</key><array><dict><key>mount-point</key>"
                         "<string>/Volumes/Kavoro</string></dict></array></dict>"),
                   1);
    HdiutilDiskImage image(hdiutil.tool());
    EXPECT_THROW(image.attach(QStringLiteral("/tmp/update.zip")), DiskImageError);
    EXPECT_EQ(hdiutil.calls().size(), 1);
}

TEST(HdiutilDiskImageTest, AToolThatCannotStartIsThePlatformsError) {
    HdiutilDiskImage image(QStringLiteral("/nonexistent/hdiutil"));
    try {
        // Handlers are tried in order, so the DescribedError branch is reached only by an
        // exception that is not a DiskImageError.
        image.attach(QStringLiteral("/tmp/update.zip"));
        ADD_FAILURE() << "attached";
    } catch (const DiskImageError&) {
        ADD_FAILURE() << "a DiskImageError";
    } catch (const DescribedError& e) {
        EXPECT_FALSE(e.displayText().isEmpty());
    }
    // An exit status is ignored by detach, but failing to start the tool is still reported;
    // forceDetach swallows even that.
    EXPECT_THROW(image.detach(QStringLiteral("/Volumes/Kavoro")), DescribedError);
    image.forceDetach(QStringLiteral("/Volumes/Kavoro")); // never fails
}

// One malformed or useless reply and the kind of error it must raise; name is shown in failure
// traces only.
struct ReplyCase {
    const char* name;
    QByteArray reply;
    bool parseError; // the reply is no property list at all
};

class HdiutilReplyTest : public testing::TestWithParam<ReplyCase> {};

TEST_P(HdiutilReplyTest, RepliesWithoutAUsableMountPointFail) {
    SCOPED_TRACE(GetParam().name);
    try {
        // The returned value does not matter: coming back without an exception is already the
        // failure. parseError then selects which of the two handlers is the right one to land in.
        HdiutilDiskImage::mountPointFromReply(GetParam().reply);
        ADD_FAILURE() << "a mount point";
    } catch (const DiskImageError&) {
        EXPECT_FALSE(GetParam().parseError);
    } catch (const DescribedError&) {
        EXPECT_TRUE(GetParam().parseError);
    }
}

// An entity that is no dictionary spoils the whole reply, although a usable "/V" follows it; that
// is stricter than the treatment of a mount point of the wrong type, which is merely skipped. The
// test names come from the index, as in "Case0", because GoogleTest does not accept blanks in
// them.
INSTANTIATE_TEST_SUITE_P(
    Cases, HdiutilReplyTest,
    testing::Values(ReplyCase{"not a plist", "attach failed", true}, ReplyCase{"empty", "", true},
                    ReplyCase{"array root", plist("<array/>"), false},
                    ReplyCase{"no system-entities", plist("<dict/>"), false},
                    ReplyCase{"system-entities not an array",
                              plist("<dict><key>system-entities</key><string>x</string></dict>"), false},
                    ReplyCase{"an entity that is no dictionary",
                              plist("<dict><key>system-entities</key><array><string>x</string>"
                                    "<dict><key>mount-point</key><string>/V</string></dict></array></dict>"),
                              false},
                    ReplyCase{"no mount point",
                              plist("<dict><key>system-entities</key><array><dict/></array></dict>"), false}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return "Case" + std::to_string(info.index); });

} // namespace
} // namespace kavoro
