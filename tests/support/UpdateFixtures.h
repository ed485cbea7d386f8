#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace kavoro::test {

// Throw-away application bundles and update packages.
struct BundleSpec {
    QString name = QStringLiteral("Kavoro.app");
    QString identifier = QStringLiteral("com.kavoro.app");
    QString version = QStringLiteral("1.0.0");
    QString build = QStringLiteral("1");
};

// Writes <parent>/<name>/Contents/{MacOS/Kavoro (a small executable script), Info.plist,
// Resources/readme.txt}; returns the bundle's path.
QString makeBundle(const QString& parent, const BundleSpec& shape = {});
// Signs a bundle with a private key in PEM form (CodeSignature::sign).
void signBundle(const QString& bundlePath, const QByteArray& privateKeyPem);
// A fresh Ed25519 private key in PEM form.
QByteArray makeSigningKey();

// A copy of the built and signed Kavoro.app in `parent`. With a version or a build given, its
// Info.plist says so and the copy is signed again with the build's development key.
QString copyBuiltBundle(const QString& parent, const QString& version = {}, const QString& build = {});

// One entry of a crafted zip archive. `mode` is the full Unix mode (type and permissions).
struct ZipEntry {
    QString name;
    QByteArray data;
    unsigned mode = 0100644;
};
// Writes a stored (uncompressed) zip archive with exactly these entries.
void writeZip(const QString& path, const QList<ZipEntry>& entries);
// Zips a directory's contents (its top-level entries at the archive's top) with zip(1),
// links stored as links.
void zipDirectory(const QString& directory, const QString& zipPath);

} // namespace kavoro::test
