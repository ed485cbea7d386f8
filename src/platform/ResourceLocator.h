#pragma once

#include <QString>

#include <optional>

namespace kavoro {

// Finds the application's resource files by name and type, as in the bundle's
// Contents/Resources directory. The directory is given, so tests can use their own.
class ResourceLocator {
public:
    explicit ResourceLocator(QString resourceDirectory);

    // The running application's resources: Contents/Resources of the bundle whose
    // Contents/MacOS holds the executable, or the executable's directory outside a bundle.
    static const ResourceLocator& main();

    QString resourceDirectory() const { return m_directory; }

    // The path of "<name>.<extension>" when such a file exists there.
    std::optional<QString> pathForResource(const QString& name, const QString& extension) const;

private:
    QString m_directory;
};

} // namespace kavoro
