/*
 * Settles on a resource directory from the executable's location, then checks the disk at each
 * lookup.
 */
#include "platform/ResourceLocator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kavoro {

ResourceLocator::ResourceLocator(QString resourceDirectory) : m_directory(std::move(resourceDirectory)) {}

const ResourceLocator& ResourceLocator::main() {
    // Computed on the first call, which needs the QCoreApplication object to exist.
    static const ResourceLocator locator([] {
        const QDir executable(QCoreApplication::applicationDirPath());
        QDir contents = executable;
        // /X.app/Contents/MacOS yields /X.app/Contents/Resources; a MacOS directory under any
        // other parent falls back to the executable's own path.
        if (executable.dirName() == QLatin1String("MacOS") && contents.cdUp() &&
            contents.dirName() == QLatin1String("Contents"))
            return contents.filePath(QStringLiteral("Resources"));
        return executable.path();
    }());
    return locator;
}

std::optional<QString> ResourceLocator::pathForResource(const QString& name, const QString& extension) const {
    const QString path = QDir(m_directory).filePath(name + QLatin1Char('.') + extension);
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

} // namespace kavoro
