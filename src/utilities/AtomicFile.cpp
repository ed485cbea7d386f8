#include "utilities/AtomicFile.h"

#include "utilities/FileError.h"

#include <QSaveFile>

namespace kavoro {

void writeFileAtomically(const QString& path, const QByteArray& bytes,
                         std::optional<QFileDevice::Permissions> permissions) {
    QSaveFile file(path);
    // Never fall back to writing the target in place: that would lose atomicity.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        throw FileError(error);
    }
    if (permissions)
        file.setPermissions(*permissions); // a failure here leaves the default mode
    if (!file.commit())
        throw FileError(file.errorString());
}

} // namespace kavoro
