#include "services/UpdateInstaller.h"

#include "platform/CodeSignature.h"
#include "platform/DiskImage.h"
#include "platform/Quarantine.h"
#include "utilities/Console.h"
#include "utilities/DescribedError.h"
#include "utilities/MainQueue.h"

#include <QCryptographicHash>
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

class InstallFileError : public DescribedError {
public:
    using DescribedError::DescribedError;
};

QString systemError(const QString& what, const QString& path) {
    return what + QStringLiteral(" ") + path + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(errno));
}

// Copies one regular file through descriptors, not following links.
void copyRegularFile(const QString& from, const QString& to, mode_t mode) {
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        throw InstallFileError(systemError(QStringLiteral("无法读取"), from));
    const int out = ::open(QFile::encodeName(to).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, (mode & 0755) | 0600);
    if (out < 0) {
        const QString error = systemError(QStringLiteral("无法写入"), to);
        ::close(in);
        throw InstallFileError(error);
    }
    std::unique_ptr<char[]> buffer(new char[1 << 20]);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), 1 << 20);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.get() + done, size_t(n - done));
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    const QString error = ok ? QString() : systemError(QStringLiteral("复制失败"), from);
    ::close(in);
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
    if (::lstat(source.constData(), &info) != 0)
        throw InstallFileError(systemError(QStringLiteral("无法读取"), from));
    if (S_ISDIR(info.st_mode)) {
        if (::mkdir(QFile::encodeName(to).constData(), 0700) != 0)
            throw InstallFileError(systemError(QStringLiteral("无法创建目录"), to));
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
        const ssize_t n = ::readlink(source.constData(), target.data(), size_t(target.size()));
        if (n < 0 ||
            ::symlink(QByteArray(target.constData(), n).constData(), QFile::encodeName(to).constData()) != 0)
            throw InstallFileError(systemError(QStringLiteral("无法复制链接"), from));
    } else {
        throw InstallFileError(QStringLiteral("不是普通文件: ") + from);
    }
}

void makePrivateDirectory(const QString& path) {
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        throw InstallFileError(systemError(QStringLiteral("无法创建目录"), path));
}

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
    StepHandler report = [onProgress](const QString& step) {
        postToMainQueue([onProgress, step] {
            if (onProgress)
                onProgress(step);
        });
    };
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
        outcome.workDirectory = QDir(settings.temporaryDirectory)
                                    .filePath(QStringLiteral("Kavoro_update_") +
                                              QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        makePrivateDirectory(outcome.workDirectory);
        const QString package = outcome.workDirectory + QStringLiteral("/update.zip");
        struct stat info {};
        if (::stat(QFile::encodeName(packageFile).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            throw UpdateError::fileNotFound();
        copyRegularFile(packageFile, package, 0600);

        if (!expectedHash.isEmpty()) {
            step(QStringLiteral("正在验证安装包完整性..."));
            if (calculateSHA256(package) != expectedHash.toLower())
                throw UpdateError::hashMismatch();
            consoleLine(QStringLiteral("✅ 更新包哈希验证通过"));
        }

        step(QStringLiteral("正在准备安装包..."));
        removeQuarantine(package);

        step(QStringLiteral("正在挂载安装镜像..."));
        const QString mountPoint = settings.diskImage->attach(package);
        consoleLine(QStringLiteral("📦 DMG 已挂载到: ") + mountPoint);
        step(QStringLiteral("正在复制新版本..."));

        try {
            const QStringList names =
                QDir(mountPoint)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
            if (!QDir(mountPoint).exists())
                throw InstallFileError(QStringLiteral("无法列出 ") + mountPoint);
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
            copyTree(source, outcome.bundlePath);
            consoleLine(QStringLiteral("📦 已复制 ") + *bundle + QStringLiteral(" 到临时目录"));
            settings.diskImage->detach(mountPoint);
            consoleLine(QStringLiteral("📦 DMG 已卸载"));
        } catch (...) {
            settings.diskImage->forceDetach(mountPoint);
            throw;
        }

        // Nothing of the new bundle runs before this check.
        if (!CodeSignature::satisfiesRequirementOf(outcome.bundlePath, settings.runningBundlePath))
            throw UpdateError::signatureInvalid();
        return outcome;
    } catch (...) {
        const QString description =
            failureDescription(std::current_exception(), &outcome.updateError, &outcome.errorText);
        consoleLine(QStringLiteral("❌ 更新安装失败: ") + description);
        outcome.bundlePath.clear();
        if (outcome.errorText.isEmpty())
            outcome.errorText = description.isEmpty() ? QStringLiteral("未知错误") : description;
        return outcome;
    }
}

QString UpdateInstaller::calculateSHA256(const QString& file) {
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        throw UpdateError::fileNotFound();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = input.read(buffer.data(), buffer.size());
        if (n < 0)
            throw UpdateError::fileReadError();
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), n));
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace kavoro
