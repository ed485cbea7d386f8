// The code-signature manifest of a downloaded bundle, the one file an attacker controls fully.
// An input whose first byte is even is a payload, signed here with a throw-away key, so what is
// fuzzed is the matching of files and identifier behind the signature check: a signed list
// verifies only when it names exactly the bundle's files, each once, with their digests. An
// odd first byte makes the rest the whole manifest, which verifies only as the real signer's.
#include "FuzzSupport.h"

#include "platform/CodeSignature.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace kavoro;

namespace {

// Signs the fuzzed payloads and nothing else; the seeds' payloads name its public key.
const QByteArray throwAwayKey = "-----BEGIN PRIVATE KEY-----\n"
                                "MC4CAQAwBQYDK2VwBCIEIHusMmpdc9cZlAPt5xceVs/mB3bGytAnXRz867ROpVHq\n"
                                "-----END PRIVATE KEY-----\n";

struct SignedBundle {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Kavoro.app"));
    QString manifestPath = QDir(path).filePath(CodeSignature::manifestRelativePath());
    SigningIdentity identity;
    QJsonObject payload; // as the bundle's own signature lists it

    SignedBundle() {
        fuzz::writeFile(
            path + QStringLiteral("/Contents/Info.plist"),
            "<plist><dict><key>CFBundleIdentifier</key><string>com.kavoro.app</string></dict></plist>");
        fuzz::writeFile(path + QStringLiteral("/Contents/MacOS/Kavoro"), "#!/bin/sh\n");
        CodeSignature::sign(path, throwAwayKey);
        identity = *CodeSignature::verify(path);
        QFile manifest(manifestPath);
        manifest.open(QIODevice::ReadOnly);
        const QJsonObject outer = QJsonDocument::fromJson(manifest.readAll()).object();
        payload = QJsonDocument::fromJson(
                      QByteArray::fromBase64(outer.value(QStringLiteral("payload")).toString().toLatin1()))
                      .object();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    fuzz::application();
    static SignedBundle bundle;
    const bool wholeManifest = data[0] % 2 == 1;
    const QByteArray rest = fuzz::bytes(data + 1, size - 1);
    fuzz::writeFile(bundle.manifestPath,
                    wholeManifest ? rest : CodeSignature::signedManifest(rest, throwAwayKey));
    const auto signer = CodeSignature::verify(bundle.path);
    if (!signer)
        return 0;
    fuzz::require(*signer == bundle.identity, "only the real signer verifies");
    if (!wholeManifest) {
        std::optional<QJsonValue> signedPart;
        try {
            signedPart = json::parseWithUniqueKeys(rest);
        } catch (const json::DecodeError&) {
        }
        fuzz::require(signedPart.has_value(), "a signed list names each key once");
        const QJsonObject listed = signedPart->toObject();
        fuzz::require(listed.value(QStringLiteral("files")) == bundle.payload.value(QStringLiteral("files")),
                      "the signed list is exactly the bundle's files and digests");
        fuzz::require(listed.value(QStringLiteral("identifier")) ==
                          QJsonValue(QStringLiteral("com.kavoro.app")),
                      "the signed identifier is the bundle's");
    }
    return 0;
}
