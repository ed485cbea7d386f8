/*
 * Builds small zip archives in a temporary directory, attaches them through ZipDiskImage under a
 * mount base and looks at what appears on disk. Archives that should work are read back through
 * the returned mount point and then detached, which must remove the extracted tree. Unusable ones
 * (escaping paths, links, device nodes, clashing names, oversized content, other file formats)
 * must end in DiskImageError with the mount base empty. The parameterised suites inherit the plain
 * fixture and so share its directory layout.
 */
#include "platform/ZipDiskImage.h"
#include "platform/DiskImageError.h"
#include "support/UpdateFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <sys/stat.h>

namespace kavoro {
namespace {

using test::ZipEntry;

class ZipDiskImageTest : public testing::Test {
protected:
    // The mount base lies two levels below the temporary directory, so an entry that climbs out of
    // its mount point still lands in the test's own tree, where it can be looked for.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("mounts/inner"));
        mountBase = dir.filePath(QStringLiteral("mounts/inner"));
    }
    QStringList mounts() const { return QDir(mountBase).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

    QTemporaryDir dir;
    QString mountBase;
};

TEST_F(ZipDiskImageTest, ExtractsDirectoriesAndFilesIntoAPrivateDirectory) {
    const QString zip = dir.filePath(QStringLiteral("package.zip"));
    // Contents and MacOS have no entries of their own, so attach has to create them as parents.
    // The octal modes hold type and permissions: 040755 is a directory, 0100755 an executable
    // regular file.
    test::writeZip(zip, {
                            {"Kavoro.app/", {}, 040755},
                            {"Kavoro.app/Contents/MacOS/Kavoro", "#!/bin/sh\n", 0100755},
                            {"Kavoro.app/Contents/Info.plist", "<plist/>", 0100644},
                            {"./notes.txt", "hello", 0100644},
                        });
    ZipDiskImage image(mountBase);
    const QString mountPoint = image.attach(zip);
    EXPECT_EQ(QFileInfo(mountPoint).absolutePath(), mountBase);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(mountPoint).constData(), &info), 0);
    // The mask drops the file type bits. What remains must give access to the owner alone,
    // whatever modes the archive states.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    QFile executable(mountPoint + QStringLiteral("/Kavoro.app/Contents/MacOS/Kavoro"));
    ASSERT_TRUE(executable.open(QIODevice::ReadOnly));
    EXPECT_EQ(executable.readAll(), "#!/bin/sh\n");
    EXPECT_TRUE(executable.permissions() & QFileDevice::ExeOwner);
    EXPECT_TRUE(QFileInfo::exists(mountPoint + QStringLiteral("/notes.txt")));

    image.detach(mountPoint);
    EXPECT_FALSE(QFileInfo::exists(mountPoint));
}

TEST_F(ZipDiskImageTest, ArchiveMadeByZipWithImplicitDirectories) {
    const QString content = dir.filePath(QStringLiteral("content"));
    test::makeBundle(content);
    const QString zip = dir.filePath(QStringLiteral("package.zip"));
    test::zipDirectory(content, zip);
    ZipDiskImage image(mountBase);
    const QString mountPoint = image.attach(zip);
    EXPECT_TRUE(QFileInfo(mountPoint + QStringLiteral("/Kavoro.app/Contents/Info.plist")).isFile());
    image.forceDetach(mountPoint);
    EXPECT_TRUE(mounts().isEmpty());
}

struct RefusedArchive {
    const char* name;
    QList<ZipEntry> entries;
};

class ZipDiskImageRefusalTest : public ZipDiskImageTest,
                                public testing::WithParamInterface<RefusedArchive> {};

TEST_P(ZipDiskImageRefusalTest, RefusesTheWholeArchiveAndLeavesNothing) {
    SCOPED_TRACE(GetParam().name);
    const QString zip = dir.filePath(QStringLiteral("package.zip"));
    test::writeZip(zip, GetParam().entries);
    ZipDiskImage image(mountBase);
    try {
        image.attach(zip);
        // A non-fatal failure, so the checks for leftovers below still run if attach succeeds.
        ADD_FAILURE() << "attached";
    } catch (const DiskImageError&) {
        // refused as an unusable image; any other failure escapes the test
    }
    // Refusal covers the whole archive: in the "parent path" case Kavoro.app/Info.plist is a valid
    // entry and comes first, yet it must not survive the refusal of ../x.
    EXPECT_TRUE(mounts().isEmpty()) << mounts().join(", ").toStdString();
    // Nothing escaped next to the mount points or above them.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("mounts/x"))));
    // Seen from a mount point mounts/inner/M, both ../x and Kavoro.app/../../x resolve to
    // mounts/inner/x.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("mounts/inner/x"))));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/x-kavoro-test")));
}

// The high bits of a mode choose the type: 0120000 is a symbolic link with the content as its
// target, 0140000 a socket, 060000 a block device, 020000 a character device. The last two cases
// clash by name instead. Test names use the index because GoogleTest does not accept the spaces in
// the case names.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZipDiskImageRefusalTest,
    testing::Values(RefusedArchive{"parent path", {{"Kavoro.app/Info.plist", "a"}, {"../x", "escaped"}}},
                    RefusedArchive{"parent inside a path", {{"Kavoro.app/../../x", "escaped"}}},
                    RefusedArchive{"absolute path", {{"/x-kavoro-test", "escaped"}}},
                    RefusedArchive{"symbolic link",
                                   {{"Kavoro.app/", {}, 040755}, {"Kavoro.app/link", "/etc", 0120777}}},
                    RefusedArchive{"link as the bundle", {{"Kavoro.app", "/usr", 0120777}}},
                    RefusedArchive{"socket", {{"Kavoro.app/socket", {}, 0140644}}},
                    RefusedArchive{"block device", {{"Kavoro.app/disk", {}, 060644}}},
                    RefusedArchive{"character device", {{"Kavoro.app/dev", {}, 020644}}},
                    RefusedArchive{"same file twice", {{"Kavoro.app/a", "1"}, {"Kavoro.app/a", "2"}}},
                    RefusedArchive{"file where a directory is",
                                   {{"Kavoro.app", "file"}, {"Kavoro.app/Contents/x", "2"}}}),
    [](const testing::TestParamInfo<RefusedArchive>& info) { return "Case" + std::to_string(info.index); });

TEST_F(ZipDiskImageTest, APipeEntryNeverBecomesAPipe) {
    // The zip reader itself turns a pipe entry into an empty regular file.
    const QString zip = dir.filePath(QStringLiteral("package.zip"));
    test::writeZip(zip, {{"Kavoro.app/pipe", {}, 010644}});
    ZipDiskImage image(mountBase);
    const QString mountPoint = image.attach(zip);
    struct stat info {};
    // lstat examines the entry without following a link and without opening it; opening a real
    // pipe for reading would block until a writer came.
    ASSERT_EQ(::lstat(QFile::encodeName(mountPoint + QStringLiteral("/Kavoro.app/pipe")).constData(), &info),
              0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    image.detach(mountPoint);
}

TEST_F(ZipDiskImageTest, ADeflatedEntryWithinTheBoundIsExtractedWhole) {
    // 3 MiB plus 5 bytes, 3145733 in all, is no multiple of a round buffer size, so a lost final
    // partial block would show.
    const qint64 size = 3 * (qint64(1) << 20) + 5;
    const QString zip = dir.filePath(QStringLiteral("package.zip"));
    test::writeZip(zip, {{"Kavoro.app/", {}, 040755}, {.name = "Kavoro.app/zeros", .zeros = size}});
    // The zip is more than 192 times smaller than its content (3145733 / 16384), so strong
    // compression alone must not lead to a refusal.
    ASSERT_LT(QFileInfo(zip).size(), 16 * 1024);
    ZipDiskImage image(mountBase);
    const QString mountPoint = image.attach(zip);
    QFile file(mountPoint + QStringLiteral("/Kavoro.app/zeros"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(size, '\0'));
    image.detach(mountPoint);
}

struct BombCase {
    const char* name;
    qint64 zeros;      // the entry's true size
    qint64 statedSize; // what its headers say, -1 for the truth
};

class ZipDiskImageBombTest : public ZipDiskImageTest, public testing::WithParamInterface<BombCase> {};

// A small package that expands far past any real bundle stops at the bound: when its size is
// stated, before a byte of it is written; when it lies, once the bytes written reach the bound.
TEST_P(ZipDiskImageBombTest, StopsAtTheBoundAndLeavesNothing) {
    const BombCase& c = GetParam();
    SCOPED_TRACE(c.name);
    const QString zip = dir.filePath(QStringLiteral("package.zip"));
    // The ordinary entries come before the large one, so whatever was already extracted when the
    // bound is hit has to be removed again.
    test::writeZip(
        zip, {{"Kavoro.app/", {}, 040755},
              {"Kavoro.app/Contents/Info.plist", "<plist/>"},
              {.name = "Kavoro.app/Contents/Resources/zeros", .zeros = c.zeros, .statedSize = c.statedSize}});
    const qint64 package = QFileInfo(zip).size();
    // Requires the content to be more than 500 times the package: for 1 GiB of zeros the zip must
    // stay below 2147484 bytes.
    ASSERT_LT(package * 1000, c.zeros * 2); // a ratio no real package has
    const qint64 bound = std::max(package * ZipDiskImage::expansionFactor, ZipDiskImage::minimumBound);

    ZipDiskImage image(mountBase);
    // Read after writeZip, so the difference covers attach and not the making of the package.
    const qint64 writtenBefore = test::bytesWritten();
    try {
        image.attach(zip);
        ADD_FAILURE() << "attached";
    } catch (const DiskImageError&) {
        // refused as an unusable image; any other failure escapes the test
    }
    const qint64 written = test::bytesWritten() - writtenBefore;
    EXPECT_LE(written, bound + (1 << 20)) << written;
    // A stated size of -1 means a truthful header, so 1 GiB is known to be too much before
    // inflating. The false sizes 1000 and 0 have to be caught by counting output.
    if (c.statedSize < 0) {
        EXPECT_LT(written, 64 * 1024) << written; // refused at the entry's header
    }
    EXPECT_TRUE(mounts().isEmpty()) << mounts().join(", ").toStdString();
    EXPECT_EQ(test::bytesBelow(mountBase), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZipDiskImageBombTest,
                         testing::Values(BombCase{"size stated", qint64(1) << 30, -1},
                                         BombCase{"size understated", qint64(256) << 20, 1000},
                                         BombCase{"size stated as 0", qint64(256) << 20, 0}),
                         [](const testing::TestParamInfo<BombCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST_F(ZipDiskImageTest, SomethingElseThanAZipFailsToAttach) {
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html>404 Not Found</html>");
    // Closing flushes the buffered text; otherwise attach could meet an empty file.
    file.close();
    ZipDiskImage image(mountBase);
    EXPECT_THROW(image.attach(path), DiskImageError);
    EXPECT_THROW(image.attach(dir.filePath(QStringLiteral("missing.zip"))), DiskImageError);
    EXPECT_TRUE(mounts().isEmpty());
}

} // namespace
} // namespace kavoro
