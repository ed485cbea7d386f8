#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace kavoro {

// An application bundle directory: <name>.app/Contents/{MacOS/<executable>, Info.plist,
// Resources/}. The running app is such a bundle on every platform.
class Bundle {
public:
    explicit Bundle(QString bundlePath);

    // The bundle of the running executable (two levels above its Contents/MacOS directory).
    static const Bundle& main();

    QString bundlePath() const { return m_path; }
    QString infoPlistPath() const;
    QString resourcePath() const;
    // The information dictionary, read once; empty when Info.plist is missing or unreadable.
    QVariantMap infoDictionary() const { return m_info; }
    // The value of one key, invalid when absent.
    QVariant objectForInfoDictionaryKey(const QString& key) const { return m_info.value(key); }

    // Where the bundle of an executable at `executableDirectory` (its Contents/MacOS) lies.
    static QString bundlePathForExecutableDirectory(const QString& executableDirectory);

private:
    QString m_path;
    QVariantMap m_info;
};

} // namespace kavoro
