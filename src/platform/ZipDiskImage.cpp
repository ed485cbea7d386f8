/*
 * Turns a zip package into a directory tree on disk. attach makes a fresh directory, fixes a byte
 * bound for the whole package, then takes the entries in archive order: path check, link check,
 * then a directory or a file written through writeFile. The files share that one bound, each
 * getting what the earlier ones left. A rejected entry or failed write ends in refuse, which
 * deletes the directory and throws, so a returned path means that the entire archive was
 * extracted.
 */
#include "platform/ZipDiskImage.h"

#include "platform/DiskImageError.h"
#include "utilities/Console.h"

#include <QDir>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kavoro {

namespace {

struct ArchiveDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};

// The components of an entry's path, or nothing when the path could leave the extraction
// directory (absolute, "..", empty).
std::optional<QStringList> safeComponents(const QString& path) {
    // A NUL would cut the name short in the C calls, so the path checked would differ from the
    // path opened.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')) ||
        path.contains(QChar(0)))
        return std::nullopt;
    QStringList components;
    // "a//./b/" becomes {a, b}; "./" leaves no component and is refused.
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

// Creates each level in turn, so a file entry needs no directory entry before it. An empty list
// succeeds at once, as for a file at the top level.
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

enum class WriteResult { written, failed, overBound };

// Writes the entry's data, at most `budget` bytes of file (holes included); `used` gets how
// many it took.
WriteResult writeFile(archive* a, const QString& path, mode_t permissions, qint64 budget, qint64* used) {
    // O_EXCL makes a second entry with the same path fail. Of the stated mode only the bits in
    // 0755 survive, and the owner's read and write are added: 0777 asks for 0755, 0444 for 0644.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, (permissions & 0755) | 0600);
    if (fd < 0)
        return WriteResult::failed;
    WriteResult result = WriteResult::written;
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    la_int64_t written = 0;
    for (;;) {
        const int r = archive_read_data_block(a, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            break;
        // Blocks must come in ascending order without overlap, or the end offset would no longer
        // measure the file.
        if (r != ARCHIVE_OK || offset < written) {
            result = WriteResult::failed;
            break;
        }
        // Compared by subtraction so that offset plus size cannot overflow: with budget 100 and
        // offset 90, a block of 20 exceeds the remaining 10.
        if (offset > budget || la_int64_t(size) > budget - offset) {
            result = WriteResult::overBound;
            break;
        }
        if (offset > written && ::lseek(fd, offset, SEEK_SET) < 0) {
            result = WriteResult::failed;
            break;
        }
        const char* bytes = static_cast<const char*>(block);
        size_t left = size;
        while (left > 0) {
            const ssize_t n = ::write(fd, bytes, left);
            if (n <= 0) {
                result = WriteResult::failed;
                break;
            }
            bytes += n;
            left -= size_t(n);
        }
        if (result != WriteResult::written)
            break;
        written = offset + la_int64_t(size);
    }
    // Gives the file its full length when the data ends in a hole, which seeking alone does not
    // create.
    if (result == WriteResult::written && ::ftruncate(fd, written) != 0)
        result = WriteResult::failed;
    if (::close(fd) != 0 && result == WriteResult::written)
        result = WriteResult::failed;
    *used = written;
    return result;
}

// The exception is built without the reason, so the console line is where it can be read.
[[noreturn]] void refuse(const QString& directory, const QString& reason) {
    consoleLine(QStringLiteral("⚠️ 安装包无法使用: ") + reason);
    QDir(directory).removeRecursively();
    throw DiskImageError();
}

} // namespace

ZipDiskImage::ZipDiskImage(QString mountBase) : m_mountBase(std::move(mountBase)) {
    if (m_mountBase.isEmpty())
        m_mountBase = QDir::tempPath();
}

QString ZipDiskImage::attach(const QString& imagePath) {
    // mkdtemp makes the directory with mode 0700 and a name nobody could have taken before.
    QByteArray pattern = QFile::encodeName(QDir(m_mountBase).filePath(QStringLiteral("Kavoro_image_XXXXXX")));
    // Replaces the X's inside pattern's own buffer, which then holds the real name.
    if (!::mkdtemp(pattern.data()))
        throw DiskImageError();
    const QString mountPoint = QFile::decodeName(pattern);

    // The bound on what this package may write: a multiple of its size, within the free space.
    struct stat package {};
    // A 1 MiB package gets the 16 MiB minimum, a 100 MiB one gets 800 MiB. When stat fails, the
    // minimum stands.
    qint64 bound = minimumBound;
    if (::stat(QFile::encodeName(imagePath).constData(), &package) == 0)
        bound = std::max<qint64>(bound, qint64(package.st_size) * expansionFactor);
    bool boundIsFreeSpace = false;
    struct statvfs space {};
    if (::statvfs(QFile::encodeName(mountPoint).constData(), &space) == 0) {
        // With 500 MiB available, 436 MiB remain after the reserve, so an 800 MiB bound drops to
        // 436. With less than the reserve left, the bound is 0 and the first file with data is
        // refused.
        const qint64 free = qint64(space.f_bavail) * qint64(space.f_frsize) - freeSpaceReserve;
        if (free < bound) {
            bound = std::max<qint64>(free, 0);
            boundIsFreeSpace = true;
        }
    }
    const auto overBound = [&](const QString& path) {
        refuse(mountPoint,
               (boundIsFreeSpace
                    ? QStringLiteral("磁盘空间不足，无法解压: ")
                    : QStringLiteral("解压后的内容超过安装包大小的 %1 倍: ").arg(expansionFactor)) +
                   path);
    };
    qint64 extracted = 0;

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
        // A name that cannot be given as UTF-8 becomes an empty path, which safeComponents
        // refuses.
        const QString path = utf8 ? QString::fromUtf8(utf8) : QString();
        const auto components = safeComponents(path);
        if (!components)
            refuse(mountPoint, QStringLiteral("条目路径不安全: ") + path);
        // Tested before the type, since a hard link can be listed as a regular file.
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry))
            refuse(mountPoint, QStringLiteral("条目是链接: ") + path);
        const QString target = mountPoint + QLatin1Char('/') + components->join(QLatin1Char('/'));
        switch (archive_entry_filetype(entry)) {
        case AE_IFDIR:
            if (!makeDirectories(mountPoint, *components))
                refuse(mountPoint, QStringLiteral("无法创建目录: ") + path);
            break;
        case AE_IFREG: {
            // A size the archive states is checked before a byte of the entry is written; the
            // bytes themselves are counted as they come, whatever it states.
            if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > bound - extracted)
                overBound(path);
            if (!makeDirectories(mountPoint, components->mid(0, components->size() - 1)))
                refuse(mountPoint, QStringLiteral("无法解压文件: ") + path);
            qint64 used = 0;
            const WriteResult written =
                writeFile(a.get(), target, archive_entry_perm(entry), bound - extracted, &used);
            if (written == WriteResult::overBound)
                overBound(path);
            if (written == WriteResult::failed)
                refuse(mountPoint, QStringLiteral("无法解压文件: ") + path);
            extracted += used;
            break;
        }
        default:
            refuse(mountPoint, QStringLiteral("条目不是普通文件或目录: ") + path);
        }
    }
    return mountPoint;
}

// Deletes whatever directory it is given, so only a path returned by attach belongs here. A failed
// removal is not reported.
void ZipDiskImage::detach(const QString& mountPoint) {
    QDir(mountPoint).removeRecursively();
}

void ZipDiskImage::forceDetach(const QString& mountPoint) noexcept {
    QDir(mountPoint).removeRecursively();
}

} // namespace kavoro
