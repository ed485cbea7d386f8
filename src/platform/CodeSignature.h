#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kavoro {

// Who signed a bundle: its identifier and the signer's Ed25519 public key (32 raw bytes).
struct SigningIdentity {
    QString identifier;
    QByteArray publicKey;

    bool operator==(const SigningIdentity&) const = default;
};

// The code signature of a bundle: "Contents/_CodeSignature/manifest.json" lists the SHA-256 of
// every regular file in the bundle and its identifier, signed with Ed25519. A signature is
// valid only when it covers the bundle exactly: every listed file present and matching, no
// unlisted file, no link and no special file anywhere inside.
class CodeSignature {
public:
    static QString manifestRelativePath() { return QStringLiteral("Contents/_CodeSignature/manifest.json"); }

    // The signer of a bundle whose signature is valid; nothing otherwise.
    static std::optional<SigningIdentity> verify(const QString& bundlePath);
    // True when `bundlePath` is validly signed with the identifier and the key of the running
    // bundle's own valid signature. An unsigned running bundle accepts nothing.
    static bool satisfiesRequirementOf(const QString& bundlePath, const QString& runningBundlePath);

    // Signs a bundle with an Ed25519 private key in PEM form, replacing any earlier manifest.
    // The identifier is the bundle's "CFBundleIdentifier". Fails with a DescribedError.
    static void sign(const QString& bundlePath, const QByteArray& privateKeyPem);
    // The manifest text of `payload` signed with an Ed25519 private key in PEM form. Fails with
    // a DescribedError.
    static QByteArray signedManifest(const QByteArray& payload, const QByteArray& privateKeyPem);
    // A new Ed25519 private key in PEM form.
    static QByteArray generatePrivateKeyPem();
};

} // namespace kavoro
