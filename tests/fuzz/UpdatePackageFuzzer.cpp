// The downloaded update package, extracted as a zip archive: whatever it holds, nothing lands
// outside its own fresh directory, nothing inside is a link or a special file, and a refused
// package leaves nothing behind.
#include "FuzzSupport.h"

#include "platform/DiskImageError.h"
#include "platform/ZipDiskImage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace kavoro;

namespace {

QStringList entriesOf(const QString& directory) {
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::application();
    static QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("mounts"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    QDir().mkpath(base);
    QDir().mkpath(outside);
    const QString package = dir.filePath(QStringLiteral("package.zip"));
    {
        QFile file(package);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }

    ZipDiskImage image(base);
    try {
        const QString mountPoint = image.attach(package);
        fuzz::require(QFileInfo(mountPoint).absolutePath() == QDir(base).absolutePath(),
                      "the mount point is a fresh directory in its base");
        fuzz::require(entriesOf(base).size() == 1, "only the mount point is made");
        QDirIterator it(mountPoint, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            fuzz::require(!info.isSymLink(), "no link is extracted");
            fuzz::require(info.isDir() || info.isFile(), "only directories and regular files");
            fuzz::require(info.absoluteFilePath().startsWith(mountPoint + QLatin1Char('/')),
                          "inside the mount point");
        }
        image.detach(mountPoint);
    } catch (const DiskImageError&) {
    }
    fuzz::require(entriesOf(base).isEmpty(), "nothing is left behind");
    fuzz::require(entriesOf(outside).isEmpty() && entriesOf(dir.path()).size() == 3, "nothing lands outside");
    return 0;
}
