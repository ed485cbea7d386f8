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
    QString name{};
    QByteArray data{};
    unsigned mode = 0100644;
    // When not 0, the entry holds this many zero bytes, deflated (about 1,000 to 1) in place
    // of `data`; `statedSize`, when not negative, is the uncompressed size its headers state
    // instead of the true one.
    qint64 zeros = 0;
    qint64 statedSize = -1;
};
// Writes a zip archive with exactly these entries: stored, or deflated for `zeros`.
void writeZip(const QString& path, const QList<ZipEntry>& entries);
// What this process has done so far, from /proc/self: the bytes it passed to write() and its
// peak resident memory (since the last resetPeakMemory()).
qint64 bytesWritten();
qint64 peakMemory();
void resetPeakMemory();
// The bytes of every regular file below `directory` (the directory itself included when it is
// a file), as leftovers are judged.
qint64 bytesBelow(const QString& directory);

// Zips a directory's contents (its top-level entries at the archive's top) with zip(1),
// links stored as links.
void zipDirectory(const QString& directory, const QString& zipPath);

} // namespace kavoro::test
