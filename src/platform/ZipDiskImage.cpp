#include "platform/ZipDiskImage.h"

#include "services/UpdateError.h"
#include "utilities/Console.h"

#include <QDir>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kavoro {

namespace {

struct ArchiveDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};

// The components of an entry's path, or nothing when the path could leave the extraction
// directory (absolute, "..", empty).
std::optional<QStringList> safeComponents(const QString& path) {
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')) ||
        path.contains(QChar(0)))
        return std::nullopt;
    QStringList components;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return std::nullopt;
        if (part != QLatin1String("."))
            components.append(part);
    }
    if (components.isEmpty())
        return std::nullopt;
    return components;
}

bool makeDirectories(const QString& root, const QStringList& components) {
    QString path = root;
    for (const QString& part : components) {
        path += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(path);
        if (::mkdir(name.constData(), 0755) == 0)
            continue;
        struct stat info {};
        // What exists must be a real directory made by this extraction (nothing else can be
        // there: links are never written).
        if (errno != EEXIST || ::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
    }
    return true;
}

bool writeFile(archive* a, const QString& path, mode_t permissions) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, (permissions & 0755) | 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    la_int64_t written = 0;
    for (;;) {
        const int r = archive_read_data_block(a, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK || offset < written) {
            ok = false;
            break;
        }
        if (offset > written && ::lseek(fd, offset, SEEK_SET) < 0) {
            ok = false;
            break;
        }
        const char* bytes = static_cast<const char*>(block);
        size_t left = size;
        while (left > 0) {
            const ssize_t n = ::write(fd, bytes, left);
            if (n <= 0) {
                ok = false;
                break;
            }
            bytes += n;
            left -= size_t(n);
        }
        if (!ok)
            break;
        written = offset + la_int64_t(size);
    }
    if (ok && ::ftruncate(fd, written) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

[[noreturn]] void refuse(const QString& directory, const QString& reason) {
    consoleLine(QStringLiteral("⚠️ 安装包无法使用: ") + reason);
    QDir(directory).removeRecursively();
    throw UpdateError::extractFailed();
}

} // namespace

ZipDiskImage::ZipDiskImage(QString mountBase) : m_mountBase(std::move(mountBase)) {
    if (m_mountBase.isEmpty())
        m_mountBase = QDir::tempPath();
}

QString ZipDiskImage::attach(const QString& imagePath) {
    // mkdtemp makes the directory with mode 0700 and a name nobody could have taken before.
    QByteArray pattern = QFile::encodeName(QDir(m_mountBase).filePath(QStringLiteral("Kavoro_image_XXXXXX")));
    if (!::mkdtemp(pattern.data()))
        throw UpdateError::extractFailed();
    const QString mountPoint = QFile::decodeName(pattern);

    std::unique_ptr<archive, ArchiveDeleter> a(archive_read_new());
    archive_read_support_format_zip(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(imagePath).constData(), 65536) != ARCHIVE_OK)
        refuse(mountPoint, QStringLiteral("不是 zip 归档"));

    archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            refuse(mountPoint, QString::fromUtf8(archive_error_string(a.get())));
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const QString path = utf8 ? QString::fromUtf8(utf8) : QString();
        const auto components = safeComponents(path);
        if (!components)
            refuse(mountPoint, QStringLiteral("条目路径不安全: ") + path);
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry))
            refuse(mountPoint, QStringLiteral("条目是链接: ") + path);
        const QString target = mountPoint + QLatin1Char('/') + components->join(QLatin1Char('/'));
        switch (archive_entry_filetype(entry)) {
        case AE_IFDIR:
            if (!makeDirectories(mountPoint, *components))
                refuse(mountPoint, QStringLiteral("无法创建目录: ") + path);
            break;
        case AE_IFREG:
            if (!makeDirectories(mountPoint, components->mid(0, components->size() - 1)) ||
                !writeFile(a.get(), target, archive_entry_perm(entry)))
                refuse(mountPoint, QStringLiteral("无法解压文件: ") + path);
            break;
        default:
            refuse(mountPoint, QStringLiteral("条目不是普通文件或目录: ") + path);
        }
    }
    return mountPoint;
}

void ZipDiskImage::detach(const QString& mountPoint) {
    QDir(mountPoint).removeRecursively();
}

void ZipDiskImage::forceDetach(const QString& mountPoint) noexcept {
    QDir(mountPoint).removeRecursively();
}

} // namespace kavoro
