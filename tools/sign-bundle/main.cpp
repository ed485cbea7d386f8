// sign-bundle: signs an application bundle with an Ed25519 private key (PEM), or checks one.
//   sign-bundle --key KEY.pem [--generate-key] BUNDLE   sign; --generate-key makes KEY.pem first
//                                                       when it does not exist (development only)
//   sign-bundle --verify BUNDLE                         exit 0 when the signature is valid
#include "platform/CodeSignature.h"
#include "utilities/DescribedError.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

using kavoro::CodeSignature;

namespace {

// The status 2 returned here becomes the exit code for bad arguments, apart from 1 for a failed
// signing or check.
int usage() {
    std::fprintf(stderr, "usage: sign-bundle --key KEY.pem [--generate-key] BUNDLE\n"
                         "       sign-bundle --verify BUNDLE\n");
    return 2;
}

// Returns the PEM bytes in both cases, so the caller can't tell a key just made from one read from
// disk.
QByteArray readOrMakeKey(const QString& path, bool generate) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        return file.readAll();
    if (!generate)
        throw kavoro::DescribedError(QStringLiteral("cannot read the key ") + path + QStringLiteral(": ") +
                                     file.errorString());
    const QByteArray pem = CodeSignature::generatePrivateKeyPem();
    QSaveFile out(path);
    // The order matters: permissions are narrowed to the owner before any key byte is written, and
    // only commit() puts the finished file at path. If a step fails, including a short write, the
    // rest are skipped and the temporary file is dropped.
    if (!out.open(QIODevice::WriteOnly) ||
        !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        out.write(pem) != pem.size() || !out.commit())
        throw kavoro::DescribedError(QStringLiteral("cannot write the key ") + path + QStringLiteral(": ") +
                                     out.errorString());
    return pem;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString key;
    QString bundle;
    bool generate = false;
    bool verify = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // A trailing --key with no value matches no branch and ends in usage(), as does a second
        // bundle path. If --key is repeated, the last one wins.
        if (args[i] == QLatin1String("--key") && i + 1 < args.size())
            key = args[++i];
        else if (args[i] == QLatin1String("--generate-key"))
            generate = true;
        else if (args[i] == QLatin1String("--verify"))
            verify = true;
        else if (bundle.isEmpty() && !args[i].startsWith(QLatin1String("--")))
            bundle = args[i];
        else
            return usage();
    }
    // Exactly one mode must be chosen. With --verify and a key, true == true gives usage; with
    // neither, false == false does too.
    if (bundle.isEmpty() || (verify == !key.isEmpty()))
        return usage();

    if (verify) {
        const auto identity = CodeSignature::verify(bundle);
        if (!identity) {
            std::fprintf(stderr, "sign-bundle: %s: no valid signature\n", qPrintable(bundle));
            return 1;
        }
        std::printf("%s %s\n", qPrintable(identity->identifier), identity->publicKey.toBase64().constData());
        return 0;
    }
    try {
        // The key is obtained before sign() runs, so a key error leaves the bundle untouched.
        CodeSignature::sign(bundle, readOrMakeKey(key, generate));
    } catch (const kavoro::DescribedError& e) {
        std::fprintf(stderr, "sign-bundle: %s\n", qPrintable(e.displayText()));
        return 1;
    }
    return 0;
}
