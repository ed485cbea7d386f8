/*
 * Signs an application bundle and checks such signatures. The bundle is hashed file by file, the
 * digests go into a JSON payload with the identifier and the public key, and the manifest stores
 * that payload beside an Ed25519 signature over its exact bytes. Signing and verifying share one
 * directory walk, so they see the same files under the same relative paths. Verifying checks the
 * signature with the key the payload itself names, then compares the signed list with what the
 * walk found. A valid signature therefore tells only who signed an intact bundle; whether that
 * signer is acceptable is decided by comparison with the running bundle.
 */
#include "platform/CodeSignature.h"

#include "platform/PropertyList.h"
#include "utilities/DescribedError.h"
#include "utilities/Json.h"
#include "utilities/Sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <dirent.h>
#include <fcntl.h>
#include <future>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kavoro {

namespace {

// Raised by signing and key generation; verification answers with an empty result instead of
// throwing it. Callers outside can catch it only as its base class.
class SigningError : public DescribedError {
public:
    using DescribedError::DescribedError;
};

const QString kInfoPlist = QStringLiteral("Contents/Info.plist");

// Owns one descriptor, so the early returns in the walk do not leak it. The -1 of a failed open
// may be held too and is not closed. Copying is off because two owners would close the same number
// twice.
struct FileDescriptor {
    int fd = -1;
    explicit FileDescriptor(int f) : fd(f) {}
    ~FileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
};

// What a walk over a bundle found: the SHA-256 of every regular file by its relative path and
// the bytes of the manifest and of Info.plist. `clean` is false when anything else was met
// (a link, a special file, a name that is not UTF-8) or a file could not be read.
struct BundleContents {
    std::map<QString, QByteArray> files; // hex digests; the manifest itself not included
    std::optional<QByteArray> manifest;
    std::optional<QByteArray> infoPlist;
    bool clean = true;
};

// Hashes in pieces of 64 KiB, so a large file does not have to fit in memory; only the manifest
// and Info.plist are kept whole. A read error returns false before anything is recorded for the
// path.
bool readFile(int fd, const QString& path, BundleContents& out) {
    Sha256 hash;
    const bool keep = path == CodeSignature::manifestRelativePath() || path == kInfoPlist;
    QByteArray content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer, n));
        if (keep)
            content.append(buffer, n);
    }
    // The manifest cannot list its own digest, which would have to be known before the manifest is
    // written. Leaving it out here, for signing and verifying alike, keeps the two file counts
    // comparable.
    if (path == CodeSignature::manifestRelativePath()) {
        out.manifest = content;
        return true;
    }
    if (path == kInfoPlist)
        out.infoPlist = content;
    // Info.plist arrives here too: it is kept for its identifier and also hashed like the other
    // files.
    out.files[path] = hash.hexResult();
    return true;
}

// Walks a directory through descriptors, never following a link, so what is hashed is what
// lies inside the bundle.
void walk(int directory, const QString& prefix, BundleContents& out) {
    // closedir closes the descriptor given to fdopendir, so the listing gets a duplicate and the
    // caller's descriptor stays usable for fstatat and openat below. Both share one read position,
    // which does no harm because a directory is opened anew for its walk and listed once.
    const int listing = ::dup(directory);
    if (listing < 0) {
        out.clean = false;
        return;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listing), ::closedir);
    if (!dir) {
        ::close(listing);
        out.clean = false;
        return;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QString decoded = QString::fromUtf8(name);
        // Bytes that are not UTF-8 decode to U+FFFD and do not survive the way back: a name of the
        // single byte FF returns as EF BF BD. Without this check two such names could fall on the
        // same key of the file map.
        if (decoded.toUtf8() != name) {
            out.clean = false;
            return;
        }
        // The prefix is empty at the root and ends in a slash below it, so "Contents/" and
        // "Info.plist" give "Contents/Info.plist", the form the special paths are compared with.
        const QString path = prefix + decoded;
        struct stat info {};
        if (::fstatat(directory, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            out.clean = false;
            return;
        }
        if (S_ISDIR(info.st_mode)) {
            // Opened relative to the parent's descriptor and without following links, so an entry
            // replaced by a link after fstatat fails to open instead of leading out of the bundle.
            FileDescriptor child(
                ::openat(directory, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child.fd < 0) {
                out.clean = false;
                return;
            }
            walk(child.fd, path + QLatin1Char('/'), out);
            // An unclean subdirectory ends the whole walk. The file map is then incomplete, so
            // `clean` must be checked before the map is used.
            if (!out.clean)
                return;
        } else if (S_ISREG(info.st_mode)) {
            FileDescriptor file(::openat(directory, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            // The type is checked again on the opened descriptor, because the name may stand for
            // another file by now than it did at fstatat.
            struct stat opened {};
            if (file.fd < 0 || ::fstat(file.fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
                !readFile(file.fd, path, out)) {
                out.clean = false;
                return;
            }
        } else {
            out.clean = false; // a link, a device, a pipe, a socket
            return;
        }
    }
}

// A bundle path that is itself a link fails to open and yields unclean contents, as does a missing
// directory.
BundleContents contentsOf(const QString& bundlePath) {
    BundleContents out;
    FileDescriptor root(
        ::open(QFile::encodeName(bundlePath).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.fd < 0) {
        out.clean = false;
        return out;
    }
    walk(root.fd, QString(), out);
    return out;
}

// Gives nothing for a missing or unreadable property list and for an identifier that is absent,
// empty or no string. Signing then fails, and verification rejects the bundle.
std::optional<QString> identifierOf(const std::optional<QByteArray>& infoPlist) {
    if (!infoPlist)
        return std::nullopt;
    const auto plist = PropertyList::parse(*infoPlist);
    if (!plist || plist->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant identifier = plist->toMap().value(QStringLiteral("CFBundleIdentifier"));
    if (identifier.typeId() != QMetaType::QString || identifier.toString().isEmpty())
        return std::nullopt;
    return identifier.toString();
}

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Context = std::unique_ptr<EVP_MD_CTX, ContextDeleter>;
using Bio = std::unique_ptr<BIO, BioDeleter>;

// No digest is named because Ed25519 hashes the message itself, which also requires the one-shot
// call. Only a result of 1 is a match; 0 and negative results both count as a mismatch.
bool signatureMatches(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature) {
    if (publicKey.size() != 32)
        return false;
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                        reinterpret_cast<const unsigned char*>(publicKey.constData()), 32));
    Context ctx(EVP_MD_CTX_new());
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            size_t(message.size())) == 1;
}

// The BIO reads the caller's bytes in place, so they must stay alive until the key is parsed. The
// type check turns away other keys that PEM can hold, such as RSA.
Key privateKeyOf(const QByteArray& privateKeyPem) {
    Bio bio(BIO_new_mem_buf(privateKeyPem.constData(), int(privateKeyPem.size())));
    Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        throw SigningError(QStringLiteral("not an Ed25519 private key in PEM form"));
    return key;
}

// The bytes returned are both signed and stored, so verification does not need to rebuild the same
// key order or spacing.
QByteArray payloadOf(const QString& identifier, const QByteArray& publicKey,
                     const std::map<QString, QByteArray>& files) {
    QJsonObject listed;
    for (const auto& [path, digest] : files)
        listed.insert(path, QString::fromLatin1(digest));
    return QJsonDocument(
               QJsonObject{{QStringLiteral("identifier"), identifier},
                           {QStringLiteral("public_key"), QString::fromLatin1(publicKey.toBase64())},
                           {QStringLiteral("files"), listed}})
        .toJson(QJsonDocument::Compact);
}

// The object a manifest text holds; empty when it is no JSON object or names a key twice (a
// file listed twice would otherwise count with its last digest only).
QJsonObject uniqueObject(const QByteArray& text) {
    try {
        const QJsonValue value = json::parseWithUniqueKeys(text);
        return value.isObject() ? value.toObject() : QJsonObject();
    } catch (const json::DecodeError&) {
        return {};
    }
}

} // namespace

// A missing field, a wrong type or bad base64 becomes an empty value here, not an error of its
// own. The later checks catch it: an empty payload is refused by name, an empty key is not 32
// bytes long, and an empty signature does not match.
std::optional<SigningIdentity> CodeSignature::verify(const QString& bundlePath) {
    const BundleContents contents = contentsOf(bundlePath);
    if (!contents.clean || !contents.manifest)
        return std::nullopt;
    const QJsonObject manifest = uniqueObject(*contents.manifest);
    const QByteArray payload =
        QByteArray::fromBase64(manifest.value(QStringLiteral("payload")).toString().toLatin1(),
                               QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray signature =
        QByteArray::fromBase64(manifest.value(QStringLiteral("signature")).toString().toLatin1(),
                               QByteArray::AbortOnBase64DecodingErrors);
    // Parsed before the signature is checked only because the key is inside. The file list and the
    // identifier are not used until the check has passed.
    const QJsonObject signedPart = uniqueObject(payload);
    const QByteArray publicKey =
        QByteArray::fromBase64(signedPart.value(QStringLiteral("public_key")).toString().toLatin1(),
                               QByteArray::AbortOnBase64DecodingErrors);
    if (payload.isEmpty() || !signatureMatches(publicKey, payload, signature))
        return std::nullopt;

    // The signed list must be exactly what is in the bundle.
    const QJsonObject listed = signedPart.value(QStringLiteral("files")).toObject();
    // Paths are unique on both sides, so equal counts plus a match for each file found leave no
    // listed file over. Three listed against two found fails here; three against three goes on to
    // the digests.
    if (listed.size() != qsizetype(contents.files.size()))
        return std::nullopt;
    for (const auto& [path, digest] : contents.files) {
        const QJsonValue expected = listed.value(path);
        // A file that is not in the list gives an undefined value, which is no string, so it is
        // rejected like a wrong digest.
        if (!expected.isString() || expected.toString().toLatin1() != digest)
            return std::nullopt;
    }
    const QString identifier = signedPart.value(QStringLiteral("identifier")).toString();
    // An empty optional differs from every string, so a bundle without a usable identifier fails
    // here as well.
    if (identifier.isEmpty() || identifierOf(contents.infoPlist) != identifier)
        return std::nullopt;
    return SigningIdentity{identifier, publicKey};
}

// The async policy forces a second thread; the default policy could put the work off until get()
// and lose the overlap. The result is false when either bundle fails to verify, so two invalid
// bundles do not count as equal.
bool CodeSignature::satisfiesRequirementOf(const QString& bundlePath, const QString& runningBundlePath) {
    // Both bundles are hashed whole: the two walks run side by side.
    auto requirement =
        std::async(std::launch::async, [runningBundlePath] { return verify(runningBundlePath); });
    const auto identity = verify(bundlePath);
    const auto required = requirement.get();
    return required && identity && *identity == *required;
}

// The key is checked before the bundle is touched. Once the earlier manifest is removed, a failure
// in a later step leaves the bundle unsigned.
void CodeSignature::sign(const QString& bundlePath, const QByteArray& privateKeyPem) {
    const Key key = privateKeyOf(privateKeyPem);
    QByteArray publicKey(32, '\0');
    size_t publicLength = 32;
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicKey.data()),
                                    &publicLength) != 1 ||
        publicLength != 32)
        throw SigningError(QStringLiteral("cannot read the public key"));

    const QString manifestPath = QDir(bundlePath).filePath(manifestRelativePath());
    // Must come before the walk: an earlier manifest that is a link or cannot be read would make
    // the contents unclean. The result is not looked at, since there may be no manifest yet.
    QFile::remove(manifestPath);
    const BundleContents contents = contentsOf(bundlePath);
    if (!contents.clean)
        throw SigningError(QStringLiteral("the bundle holds a link, a special file or an unreadable file: ") +
                           bundlePath);
    const auto identifier = identifierOf(contents.infoPlist);
    if (!identifier)
        throw SigningError(QStringLiteral("the bundle has no CFBundleIdentifier in Contents/Info.plist"));

    const QByteArray manifest =
        signedManifest(payloadOf(*identifier, publicKey, contents.files), privateKeyPem);
    // Creating the folder after the walk does not upset the signature, because directories
    // themselves are not recorded, only the files in them.
    if (!QDir().mkpath(QFileInfo(manifestPath).absolutePath()))
        throw SigningError(QStringLiteral("cannot create ") + QFileInfo(manifestPath).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves no partial manifest under the real name.
    QSaveFile file(manifestPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(manifest) != manifest.size() || !file.commit())
        throw SigningError(file.errorString());
}

// Signs the payload bytes as they are, without looking at what they hold.
QByteArray CodeSignature::signedManifest(const QByteArray& payload, const QByteArray& privateKeyPem) {
    const Key key = privateKeyOf(privateKeyPem);
    Context ctx(EVP_MD_CTX_new());
    size_t length = 0;
    // The first EVP_DigestSign has no output buffer and only reports the size needed. The second
    // one signs and sets the length really used, to which the buffer is then cut.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &length,
                       reinterpret_cast<const unsigned char*>(payload.constData()),
                       size_t(payload.size())) != 1)
        throw SigningError(QStringLiteral("signing failed"));
    QByteArray signature(qsizetype(length), '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(payload.constData()),
                       size_t(payload.size())) != 1)
        throw SigningError(QStringLiteral("signing failed"));
    signature.resize(qsizetype(length));
    return QJsonDocument(
               QJsonObject{{QStringLiteral("payload"), QString::fromLatin1(payload.toBase64())},
                           {QStringLiteral("signature"), QString::fromLatin1(signature.toBase64())}})
        .toJson(QJsonDocument::Indented);
}

// The PEM is written without a cipher, so it can be read back for signing without a password.
QByteArray CodeSignature::generatePrivateKeyPem() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    Bio bio(BIO_new(BIO_s_mem()));
    if (!key || !bio ||
        PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw SigningError(QStringLiteral("cannot make an Ed25519 key"));
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The bytes belong to the memory BIO, which is freed on return, so they are copied out here.
    return QByteArray(data, qsizetype(size));
}

} // namespace kavoro
