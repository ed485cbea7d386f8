/*
 * Builds application bundles on disk, signs them, packs them or hand-made entries into zip
 * archives, and measures what the test process wrote and held in memory. Archives with chosen
 * headers are assembled byte by byte, while whole directories go through the zip program. Huge
 * runs of zeros are never held uncompressed: their deflate stream and checksum are both put
 * together from 1 MiB blocks. File, process and /proc failures detected here throw
 * std::runtime_error.
 */
#include "support/UpdateFixtures.h"

#include "platform/CodeSignature.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

#include <zlib.h>

namespace kavoro::test {

namespace {

void writeFile(const QString& path, const QByteArray& content, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                            QFileDevice::ExeOther);
}

// Bitwise CRC-32 as zip uses it; empty data gives 0. Inside this namespace the name hides zlib's
// function, which is why `crcOfZeros` writes `::crc32`.
quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        crc ^= quint8(c);
        // `0u - (crc & 1u)` is all ones when the low bit is set and 0 otherwise, so the polynomial
        // is mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// `count` zero bytes as one raw deflate stream, made in milliseconds: each 1 MiB block is
// compressed after a full flush, which makes every block's output the same bytes.
QByteArray deflatedZeros(qint64 count) {
    constexpr qint64 blockSize = 1 << 20;
    z_stream z{};
    // Negative window bits give a raw stream without zlib header or trailer, which is the form a
    // zip entry holds.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    const QByteArray zeros(blockSize, '\0');
    const auto compress = [&z](const QByteArray& input, qint64 size, int flush) {
        // Zeros shrink about 1,000 to 1, so a hundredth of the input plus 4096 bytes is ample:
        // 14,581 bytes for a 1 MiB block. Input left over after the call would mean the buffer was
        // too small, and that throws.
        QByteArray out(int(size / 100 + 4096), Qt::Uninitialized);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        z.avail_in = uInt(size);
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        if (deflate(&z, flush) == Z_STREAM_ERROR || z.avail_in != 0)
            throw std::runtime_error("deflate failed");
        out.resize(out.size() - qsizetype(z.avail_out));
        return out;
    };
    // A full flush forgets the history, so every later block compresses to the same bytes
    // as the second one: those are repeated instead of compressed again.
    const qint64 whole = count / blockSize;
    QByteArray stream;
    QByteArray block;
    qint64 done = 0;
    // For 3.5 MiB, `whole` is 3: two blocks are compressed here, the third is a copy of the
    // second, and the last 512 KiB go through the finishing call.
    for (; done < std::min<qint64>(whole, 2); ++done) {
        block = compress(zeros, blockSize, Z_FULL_FLUSH);
        stream.append(block);
    }
    stream.reserve(qsizetype(block.size() * whole + 4096));
    for (; done < whole; ++done)
        stream.append(block);
    // This call is needed even when the remainder is 0, because Z_FINISH writes the end marker of
    // the stream.
    stream.append(compress(zeros, count % blockSize, Z_FINISH));
    deflateEnd(&z);
    return stream;
}

// Combines block checksums instead of reading `count` bytes, at one step per MiB. The start value
// 0 is the checksum of no data, so the first combination yields `blockCrc`, and an empty remainder
// leaves the result unchanged.
quint32 crcOfZeros(qint64 count) {
    constexpr qint64 blockSize = 1 << 20;
    const QByteArray zeros(blockSize, '\0');
    const uLong blockCrc = ::crc32(0, reinterpret_cast<const Bytef*>(zeros.constData()), uInt(blockSize));
    uLong crc = 0;
    for (qint64 i = 0; i < count / blockSize; ++i)
        crc = crc32_combine(crc, blockCrc, blockSize);
    return quint32(crc32_combine(
        crc, ::crc32(0, reinterpret_cast<const Bytef*>(zeros.constData()), uInt(count % blockSize)),
        count % blockSize));
}

void put16(QByteArray& out, quint16 v) {
    out.append(char(v & 0xff)).append(char(v >> 8));
}
// Zip numbers are little-endian, so the low half goes first: 0x04034b50 becomes the bytes 50 4b 03
// 04.
void put32(QByteArray& out, quint32 v) {
    put16(out, quint16(v & 0xffff));
    put16(out, quint16(v >> 16));
}

} // namespace

// The fields enter the plist unescaped, so they must not contain XML markup such as `<` or `&`.
// The bundle stays unsigned until `signBundle` is called.
QString makeBundle(const QString& parent, const BundleSpec& shape) {
    const QString bundle = QDir(parent).filePath(shape.name);
    writeFile(bundle + QStringLiteral("/Contents/MacOS/Kavoro"),
              "#!/bin/sh\necho Kavoro " + shape.version.toUtf8() + "\n", true);
    const QByteArray plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                             "<plist version=\"1.0\"><dict>\n"
                             "<key>CFBundleIdentifier</key><string>" +
                             shape.identifier.toUtf8() +
                             "</string>\n"
                             "<key>CFBundleExecutable</key><string>Kavoro</string>\n"
                             "<key>CFBundleShortVersionString</key><string>" +
                             shape.version.toUtf8() +
                             "</string>\n"
                             "<key>CFBundleVersion</key><string>" +
                             shape.build.toUtf8() + "</string>\n</dict></plist>\n";
    writeFile(bundle + QStringLiteral("/Contents/Info.plist"), plist);
    writeFile(bundle + QStringLiteral("/Contents/Resources/readme.txt"),
              "Kavoro " + shape.version.toUtf8() + "\n");
    return bundle;
}

void signBundle(const QString& bundlePath, const QByteArray& privateKeyPem) {
    CodeSignature::sign(bundlePath, privateKeyPem);
}

QByteArray makeSigningKey() {
    return CodeSignature::generatePrivateKeyPem();
}

// `parent` must not already hold a Kavoro.app, since cp would then place the copy inside that
// directory.
QString copyBuiltBundle(const QString& parent, const QString& version, const QString& build) {
    QDir().mkpath(parent);
    const QString bundle = QDir(parent).filePath(QStringLiteral("Kavoro.app"));
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), QStringLiteral(KAVORO_BUILT_BUNDLE), bundle});
    if (!copy.waitForFinished(60000) || copy.exitStatus() != QProcess::NormalExit || copy.exitCode() != 0)
        throw std::runtime_error("cannot copy the built bundle");
    // An unchanged copy keeps the signature it was built with.
    if (version.isEmpty() && build.isEmpty())
        return bundle;

    const QString plistPath = bundle + QStringLiteral("/Contents/Info.plist");
    QFile in(plistPath);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read Info.plist");
    QString plist = QString::fromUtf8(in.readAll());
    in.close();
    const auto set = [&plist](const char* key, const QString& value) {
        if (value.isEmpty())
            return;
        const QRegularExpression entry(
            QStringLiteral("(<key>%1</key>\\s*<string>)[^<]*(</string>)").arg(QString::fromLatin1(key)));
        // A missing key throws, as the replacement would otherwise change nothing and the test
        // would run with the old value.
        if (!entry.match(plist).hasMatch())
            throw std::runtime_error(std::string("Info.plist has no ") + key);
        // A value may start with a digit: "\1" followed by "2.0.0" still means group 1, because Qt
        // reads a second digit only if a group of that number exists, and there are two.
        plist.replace(entry, QStringLiteral("\\1") + value + QStringLiteral("\\2"));
    };
    set("CFBundleShortVersionString", version);
    set("CFBundleVersion", build);
    writeFile(plistPath, plist.toUtf8());

    QFile key(QStringLiteral(KAVORO_BUNDLE_SIGNING_KEY));
    if (!key.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the development signing key");
    // Signing comes after the plist is written, so that it works on the edited content.
    CodeSignature::sign(bundle, key.readAll());
    return bundle;
}

// Local headers with their data go to `out` while the matching central records collect in
// `directory`, which is appended after the last entry. Sizes and offsets are 32-bit and the entry
// count 16-bit, with no zip64 records, so an archive must stay within those ranges.
void writeZip(const QString& path, const QList<ZipEntry>& entries) {
    QByteArray out;
    QByteArray directory;
    for (const ZipEntry& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        const bool deflated = entry.zeros > 0;
        const QByteArray data = deflated ? deflatedZeros(entry.zeros) : entry.data;
        const qint64 size = deflated ? entry.zeros : entry.data.size();
        // A stated size of 0 counts as given; only a negative one selects the true size. The
        // checksum and compressed size describe the real data either way.
        const quint32 stated = quint32(entry.statedSize >= 0 ? entry.statedSize : size);
        const quint32 crc = deflated ? crcOfZeros(entry.zeros) : crc32(entry.data);
        const quint16 method = deflated ? 8 : 0;
        // Taken before the local header is appended, since the central record must point at that
        // header's first byte.
        const quint32 offset = quint32(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0x0800); // UTF-8 names
        put16(out, method);
        put16(out, 0);
        // The DOS date 0x21 is 1 January 1980, day 1 plus month 1 shifted by 5, so archives don't
        // depend on the clock.
        put16(out, 0x21);
        put32(out, crc);
        put32(out, quint32(data.size()));
        put32(out, stated);
        put16(out, quint16(name.size()));
        put16(out, 0);
        out.append(name).append(data);

        put32(directory, 0x02014b50);
        put16(directory, (3 << 8) | 20); // made on Unix: the external attributes hold the mode
        put16(directory, 20);
        put16(directory, 0x0800);
        put16(directory, method);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, quint32(data.size()));
        put32(directory, stated);
        put16(directory, quint16(name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        // The Unix mode sits in the upper 16 bits: 0100644 is 0x81a4 and is stored as 0x81a40000.
        put32(directory, quint32(entry.mode) << 16);
        put32(directory, offset);
        directory.append(name);
    }
    const quint32 directoryOffset = quint32(out.size());
    out.append(directory);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The count appears twice, for this disk and for the whole archive, which are the same in a
    // single-file archive.
    put16(out, quint16(entries.size()));
    put16(out, quint16(entries.size()));
    put32(out, quint32(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    writeFile(path, out);
}

namespace {

qint64 procField(const char* file, const QByteArray& key) {
    QFile in(QString::fromLatin1(file));
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("cannot read ") + file);
    for (const QByteArray& line : in.readAll().split('\n')) {
        // The colon keeps a key from matching a longer name that starts with it. A line "VmHWM:
        // 5120 kB" gives 5120, with the unit dropped.
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    throw std::runtime_error(std::string("no ") + key.constData() + " in " + file);
}

} // namespace

// The counter runs from the start of the process, so the cost of one step is the difference
// between two readings.
qint64 bytesWritten() {
    return procField("/proc/self/io", "wchar");
}

qint64 peakMemory() {
    // The kernel reports this field in kB, so 5120 becomes 5,242,880 bytes.
    return procField("/proc/self/status", "VmHWM") * 1024;
}

// Writing 5 lowers the recorded peak to the current resident size, so call this right before the
// work to be measured.
void resetPeakMemory() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (!refs.open(QIODevice::WriteOnly) || refs.write("5") != 1)
        throw std::runtime_error("cannot reset the peak resident memory");
}

// Symbolic links are neither counted nor followed, and a path that does not exist gives 0.
qint64 bytesBelow(const QString& directory) {
    const QFileInfo top(directory);
    if (top.isFile() && !top.isSymLink())
        return top.size();
    qint64 total = 0;
    QDirIterator it(directory, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!it.fileInfo().isSymLink())
            total += it.fileInfo().size();
    }
    return total;
}

void zipDirectory(const QString& directory, const QString& zipPath) {
    QProcess zip;
    // The entry names are relative to this directory, and zip resolves a relative `zipPath`
    // against it too, so pass an absolute one to write elsewhere.
    zip.setWorkingDirectory(directory);
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-y"), zipPath};
    arguments +=
        QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    zip.start(QStringLiteral("zip"), arguments);
    if (!zip.waitForFinished(60000) || zip.exitStatus() != QProcess::NormalExit || zip.exitCode() != 0)
        throw std::runtime_error("zip failed: " + zip.readAllStandardError().toStdString());
}

} // namespace kavoro::test
