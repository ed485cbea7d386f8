/*
 * Turns a downloaded package into a new application bundle, checked for signature and build, in a
 * fresh private work directory. start runs install on a worker thread and sends its steps back to
 * the main queue. install copies the package while hashing it, attaches the copy as a disk image,
 * takes the bundle out, detaches the image and only then checks the bundle. The file helpers
 * report failure by throwing; install catches that, detaches the image before removing the work
 * directory, and returns the error text in the Outcome. calculateSHA256 is separate and throws to
 * its caller.
 */
#include "services/UpdateInstaller.h"

#include "models/BuildNumber.h"
#include "platform/Bundle.h"
#include "platform/CodeSignature.h"
#include "platform/DiskImage.h"
#include "platform/DiskImageError.h"
#include "platform/Quarantine.h"
#include "utilities/Console.h"
#include "utilities/DescribedError.h"
#include "utilities/MainQueue.h"
#include "utilities/Sha256.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kavoro {

namespace {

// Carries file failures that have no UpdateError kind; failureDescription passes their text on and
// leaves updateError unset.
class InstallFileError : public DescribedError {
public:
    using DescribedError::DescribedError;
};

// Reads errno, so it must run before another system call, such as a close, can change it.
QString systemError(const QString& what, const QString& path) {
    return what + QStringLiteral(" ") + path + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(errno));
}

// Reads a descriptor to its end in 1 MiB blocks; `consume` takes each block and returns false
// to stop. False when reading fails or `consume` stopped.
template <typename Consume> bool readBlocks(int fd, Consume&& consume) {
    constexpr size_t blockSize = 1 << 20;
    // One buffer serves the whole file, so the bytes handed to `consume` are valid only until it
    // returns, and a block may be shorter than 1 MiB.
    std::unique_ptr<char[]> buffer(new char[blockSize]);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), blockSize);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!consume(buffer.get(), size_t(n)))
            return false;
    }
}

// write may take fewer bytes than asked, so the rest is offered again: if 600000 of 1048576 bytes
// are taken, the next turn offers the remaining 448576.
bool writeAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t w = ::write(fd, bytes, size);
        if (w <= 0)
            return false;
        bytes += w;
        size -= size_t(w);
    }
    return true;
}

// Copies one regular file through descriptors, not following links. With `hash`, the bytes
// are hashed as they are written: the digest is that of the copy, read once.
void copyRegularFile(const QString& from, const QString& to, mode_t mode, Sha256* hash = nullptr) {
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        throw InstallFileError(systemError(QStringLiteral("无法读取"), from));
    // O_EXCL makes an existing target an error instead of overwriting it. The mask drops set-id
    // bits and write access for group and others, and the owner can always read and write: 0777
    // becomes 0755 and 0444 becomes 0644, before the umask applies.
    const int out = ::open(QFile::encodeName(to).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, (mode & 0755) | 0600);
    if (out < 0) {
        // The message is built before `in` is closed, because close may overwrite errno.
        const QString error = systemError(QStringLiteral("无法写入"), to);
        ::close(in);
        throw InstallFileError(error);
    }
    const bool ok = readBlocks(in, [out, hash](const char* bytes, size_t size) {
        // The hash takes the block before it is written; if the write then fails, the function
        // throws and the digest is not used.
        if (hash)
            hash->addData(QByteArrayView(bytes, qsizetype(size)));
        return writeAll(out, bytes, size);
    });
    // Saved before both descriptors are closed, for the sake of errno.
    const QString error = ok ? QString() : systemError(QStringLiteral("复制失败"), from);
    ::close(in);
    // A write error may surface only at close, so a copy counts as complete only when this
    // succeeds too. An earlier copy error takes precedence.
    if (::close(out) != 0 && ok)
        throw InstallFileError(systemError(QStringLiteral("无法写入"), to));
    if (!ok)
        throw InstallFileError(error);
}

// Copies a bundle with everything inside it. Links are copied as links (the signature check
// then rejects the bundle); special files fail the copy.
void copyTree(const QString& from, const QString& to) {
    struct stat info {};
    const QByteArray source = QFile::encodeName(from);
    // lstat describes a link itself rather than its target, which is what lets the link branch
    // below be reached.
    if (::lstat(source.constData(), &info) != 0)
        throw InstallFileError(systemError(QStringLiteral("无法读取"), from));
    if (S_ISDIR(info.st_mode)) {
        // The directory stays private and writable while it is filled; its final mode is set after
        // the last entry. A source mode of 0555 ends as 0755, so the owner can still remove the
        // contents later.
        if (::mkdir(QFile::encodeName(to).constData(), 0700) != 0)
            throw InstallFileError(systemError(QStringLiteral("无法创建目录"), to));
        // The owner closes the directory even when a nested copyTree throws. One directory stays
        // open for each level of depth.
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(source.constData()), ::closedir);
        if (!dir)
            throw InstallFileError(systemError(QStringLiteral("无法列出"), from));
        while (const dirent* entry = ::readdir(dir.get())) {
            const QString name = QFile::decodeName(entry->d_name);
            if (name == QLatin1String(".") || name == QLatin1String(".."))
                continue;
            copyTree(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name);
        }
        ::chmod(QFile::encodeName(to).constData(), (info.st_mode & 0755) | 0700);
    } else if (S_ISREG(info.st_mode)) {
        copyRegularFile(from, to, info.st_mode);
    } else if (S_ISLNK(info.st_mode)) {
        QByteArray target(4096, '\0');
        // readlink adds no terminator, so the link text is rebuilt from the first n bytes.
        const ssize_t n = ::readlink(source.constData(), target.data(), size_t(target.size()));
        if (n < 0 ||
            ::symlink(QByteArray(target.constData(), n).constData(), QFile::encodeName(to).constData()) != 0)
            throw InstallFileError(systemError(QStringLiteral("无法复制链接"), from));
    } else {
        throw InstallFileError(QStringLiteral("不是普通文件: ") + from);
    }
}

// mkdir also fails when the path already exists, so a directory made by someone else is never
// adopted as the work directory.
void makePrivateDirectory(const QString& path) {
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        throw InstallFileError(systemError(QStringLiteral("无法创建目录"), path));
}

// The image the platform cannot use is a package that does not extract.
QString attachImage(DiskImage& image, const QString& package) {
    try {
        return image.attach(package);
    } catch (const DiskImageError&) {
        throw UpdateError::extractFailed();
    }
}

// Returns the text for the console and fills in the text for the user; they differ only for an
// UpdateError, where the console gets the case name. UpdateError must be caught before
// std::exception, its base class, or its kind would be lost.
QString failureDescription(const std::exception_ptr& error, std::optional<UpdateError>* updateError,
                           QString* displayText) {
    try {
        std::rethrow_exception(error);
    } catch (const UpdateError& e) {
        *updateError = e;
        *displayText = e.displayText();
        return e.caseName();
    } catch (const DescribedError& e) {
        *displayText = e.displayText();
        return e.displayText();
    } catch (const std::exception& e) {
        *displayText = QString::fromUtf8(e.what());
        return *displayText;
    }
}

} // namespace

QFuture<UpdateInstaller::Outcome> UpdateInstaller::start(Settings settings, QString packageFile,
                                                         QString expectedHash, StepHandler onProgress) {
    // The handler and the step text are captured by value, because the posted call may run after
    // the worker has moved on. An empty onProgress is checked there, since `report` itself is
    // never empty.
    StepHandler report = [onProgress](const QString& step) {
        postToMainQueue([onProgress, step] {
            if (onProgress)
                onProgress(step);
        });
    };
    // The task owns its arguments, so the caller's may go away; the shared pointer in the settings
    // keeps the disk image object alive while the work runs.
    return QtConcurrent::run([settings = std::move(settings), packageFile = std::move(packageFile),
                              expectedHash = std::move(expectedHash), report = std::move(report)] {
        return install(settings, packageFile, expectedHash, report);
    });
}

UpdateInstaller::Outcome UpdateInstaller::install(const Settings& settings, const QString& packageFile,
                                                  const QString& expectedHash, const StepHandler& report) {
    const auto step = [&report](const QString& text) {
        consoleLine(QStringLiteral("🔄 ") + text);
        if (report)
            report(text);
    };
    Outcome outcome;
    try {
        // One private copy of the package is what gets hashed and opened: the downloaded file
        // may change after the check, its copy cannot.
        const QString workDirectory =
            QDir(settings.temporaryDirectory)
                .filePath(QStringLiteral("Kavoro_update_") +
                          QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        makePrivateDirectory(workDirectory);
        outcome.workDirectory = workDirectory; // from here on it is ours to remove
        const QString package = outcome.workDirectory + QStringLiteral("/update.zip");
        struct stat info {};
        // stat follows links but copyRegularFile does not: a link to a regular file passes here
        // and then fails in the copy with an InstallFileError.
        if (::stat(QFile::encodeName(packageFile).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            throw UpdateError::fileNotFound();
        // Without an expected hash no digest is compared, and the package depends on the signature
        // and build checks further down.
        if (expectedHash.isEmpty()) {
            copyRegularFile(packageFile, package, 0600);
        } else {
            step(QStringLiteral("正在验证安装包完整性..."));
            Sha256 digest;
            copyRegularFile(packageFile, package, 0600, &digest);
            // The digest is in lower case, so an expected hash in upper case matches as well.
            if (QString::fromLatin1(digest.hexResult()) != expectedHash.toLower())
                throw UpdateError::hashMismatch();
            consoleLine(QStringLiteral("✅ 更新包哈希验证通过"));
        }

        step(QStringLiteral("正在准备安装包..."));
        removeQuarantine(package);

        step(QStringLiteral("正在挂载安装镜像..."));
        // Attached outside the inner try: if this fails there is no mount point to detach.
        const QString mountPoint = attachImage(*settings.diskImage, package);
        consoleLine(QStringLiteral("📦 DMG 已挂载到: ") + mountPoint);
        step(QStringLiteral("正在复制新版本..."));

        // From here to the end of the detach, a failure must release the image first, because the
        // outer handler then deletes the work directory that holds the image file.
        try {
            const QStringList names =
                QDir(mountPoint)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
            // entryList returns an empty list for a missing directory too; this check keeps a
            // vanished mount from being reported as a package without an application.
            if (!QDir(mountPoint).exists())
                throw InstallFileError(QStringLiteral("无法列出 ") + mountPoint);
            // Takes the first match in name order, so with A.app and B.app the former is
            // installed. The suffix is case-sensitive.
            const auto bundle = std::find_if(names.begin(), names.end(), [](const QString& n) {
                return n.endsWith(QLatin1String(".app"));
            });
            if (bundle == names.end())
                throw UpdateError::noAppFound();
            const QString source = mountPoint + QLatin1Char('/') + *bundle;
            struct stat entry {};
            // The bundle must be a real directory, not a link to one somewhere else.
            if (::lstat(QFile::encodeName(source).constData(), &entry) != 0 || !S_ISDIR(entry.st_mode))
                throw UpdateError::noAppFound();
            outcome.bundlePath = outcome.workDirectory + QLatin1Char('/') + *bundle;
            // A private extraction on the same file system is moved, not copied again.
            if (!settings.diskImage->isPrivateCopy() ||
                ::rename(QFile::encodeName(source).constData(),
                         QFile::encodeName(outcome.bundlePath).constData()) != 0)
                copyTree(source, outcome.bundlePath);
            consoleLine(QStringLiteral("📦 已复制 ") + *bundle + QStringLiteral(" 到临时目录"));
            // The checks below read only the copy in the work directory, so the image is no longer
            // needed.
            settings.diskImage->detach(mountPoint);
            consoleLine(QStringLiteral("📦 DMG 已卸载"));
        } catch (...) {
            settings.diskImage->forceDetach(mountPoint);
            throw;
        }

        // Nothing of the new bundle runs before this check.
        if (!CodeSignature::satisfiesRequirementOf(outcome.bundlePath, settings.runningBundlePath))
            throw UpdateError::signatureInvalid();
        // An older build is validly signed too, and the offer that named it is not
        // authenticated: only the offered build, newer than the running one, is taken.
        const auto buildOf = [](const QString& bundle) {
            return BuildNumber::fromBundleVersion(
                Bundle(bundle).objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")));
        };
        const auto newBuild = buildOf(outcome.bundlePath);
        const auto runningBuild = buildOf(settings.runningBundlePath);
        // The null checks come first because the comparisons dereference both values. With 120
        // running and 125 offered, a bundle of build 125 passes and one of 124 fails; with 125
        // already running, 125 fails as not newer.
        if (!newBuild || !runningBuild || *newBuild <= *runningBuild ||
            *newBuild != settings.offeredBuildNumber)
            throw UpdateError::wrongBuild();
        // On success the work directory stays in place, since the bundle lies inside it; removing
        // it is left to the caller.
        return outcome;
    } catch (...) {
        const QString description =
            failureDescription(std::current_exception(), &outcome.updateError, &outcome.errorText);
        consoleLine(QStringLiteral("❌ 更新安装失败: ") + description);
        // A failed attempt leaves nothing of the package behind.
        if (!outcome.workDirectory.isEmpty())
            QDir(outcome.workDirectory).removeRecursively();
        // The path may already have been set before the copy or a check failed, and it would now
        // point into the removed directory.
        outcome.bundlePath.clear();
        // succeeded() tests only for an empty error text, so a failure must never leave it empty,
        // even when an exception carries no message.
        if (outcome.errorText.isEmpty())
            outcome.errorText = description.isEmpty() ? QStringLiteral("未知错误") : description;
        return outcome;
    }
}

// Every failure to open is reported as fileNotFound, including a denied permission. An empty file
// is valid and gives the digest of zero bytes.
QString UpdateInstaller::calculateSHA256(const QString& file) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw UpdateError::fileNotFound();
    Sha256 digest;
    const bool ok = readBlocks(fd, [&digest](const char* bytes, size_t size) {
        digest.addData(QByteArrayView(bytes, qsizetype(size)));
        return true;
    });
    ::close(fd);
    // The block handler always returns true, so false here can only mean that reading failed.
    if (!ok)
        throw UpdateError::fileReadError();
    return QString::fromLatin1(digest.hexResult());
}

} // namespace kavoro
