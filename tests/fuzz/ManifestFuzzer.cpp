// The code-signature manifest of a downloaded bundle, the one file an attacker controls fully:
// whatever it holds, a bundle verifies only as signed by the key that really signed it.
#include "FuzzSupport.h"

#include "platform/CodeSignature.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace kavoro;

namespace {

struct SignedBundle {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Kavoro.app"));
    SigningIdentity identity;

    SignedBundle() {
        fuzz::writeFile(
            path + QStringLiteral("/Contents/Info.plist"),
            "<plist><dict><key>CFBundleIdentifier</key><string>com.kavoro.app</string></dict></plist>");
        fuzz::writeFile(path + QStringLiteral("/Contents/MacOS/Kavoro"), "#!/bin/sh\n");
        CodeSignature::sign(path, CodeSignature::generatePrivateKeyPem());
        identity = *CodeSignature::verify(path);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::application();
    static SignedBundle bundle;
    fuzz::writeFile(QDir(bundle.path).filePath(CodeSignature::manifestRelativePath()),
                    fuzz::bytes(data, size));
    if (const auto signer = CodeSignature::verify(bundle.path))
        fuzz::require(*signer == bundle.identity, "only the real signer verifies");
    return 0;
}
