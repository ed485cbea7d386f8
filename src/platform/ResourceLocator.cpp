#include "platform/ResourceLocator.h"

#include "platform/Bundle.h"

#include <QDir>
#include <QFileInfo>

namespace kavoro {

ResourceLocator::ResourceLocator(QString resourceDirectory) : m_directory(std::move(resourceDirectory)) {}

const ResourceLocator& ResourceLocator::main() {
    static const ResourceLocator locator(Bundle::main().resourcePath());
    return locator;
}

std::optional<QString> ResourceLocator::pathForResource(const QString& name, const QString& extension) const {
    const QString path = QDir(m_directory).filePath(name + QLatin1Char('.') + extension);
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

} // namespace kavoro
