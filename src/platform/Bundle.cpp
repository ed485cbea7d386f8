/*
 * Locates an application bundle and reads its Info.plist once, at construction. A missing,
 * unreadable or non-dictionary file leaves the dictionary empty without an error, so lookups then
 * give invalid values.
 */
#include "platform/Bundle.h"

#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kavoro {

Bundle::Bundle(QString bundlePath) : m_path(std::move(bundlePath)) {
    QFile file(infoPlistPath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const auto plist = PropertyList::parse(file.readAll());
    if (plist && plist->typeId() == QMetaType::QVariantMap)
        m_info = plist->toMap();
}

const Bundle& Bundle::main() {
    // The path is fixed on the first call, which must come after the QCoreApplication exists, as
    // the application directory depends on it.
    static const Bundle bundle(bundlePathForExecutableDirectory(QCoreApplication::applicationDirPath()));
    return bundle;
}

QString Bundle::bundlePathForExecutableDirectory(const QString& executableDirectory) {
    // Cleaning drops a trailing slash, which would leave the last name empty and fail the test
    // below. "/opt/A.app/Contents/MacOS/" gives "/opt/A.app".
    const QString macOS = QDir::cleanPath(QDir(executableDirectory).absolutePath());
    const QFileInfo macOSInfo(macOS);
    const QFileInfo contents(macOSInfo.path());
    // Outside a bundle (a bare executable) the executable's own directory stands in.
    if (macOSInfo.fileName() != QLatin1String("MacOS") || contents.fileName() != QLatin1String("Contents"))
        return macOS;
    return contents.path();
}

QString Bundle::infoPlistPath() const {
    return QDir(m_path).filePath(QStringLiteral("Contents/Info.plist"));
}

QString Bundle::resourcePath() const {
    return QDir(m_path).filePath(QStringLiteral("Contents/Resources"));
}

} // namespace kavoro
