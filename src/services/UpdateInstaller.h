#pragma once

#include "services/UpdateError.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kavoro {

class DiskImage;

// The checks and copies of an installation, up to the verified new bundle in a fresh private
// work directory. The work runs on a worker thread; steps are reported on the main thread.
class UpdateInstaller {
public:
    using StepHandler = std::function<void(const QString& step)>;

    struct Settings {
        QString temporaryDirectory; // where the work directory is made
        QString runningBundlePath;  // whose signer the new bundle must share
        std::shared_ptr<DiskImage> diskImage;
        qint64 offeredBuildNumber = 0; // the new bundle's build must be exactly this, and newer
    };

    struct Outcome {
        QString workDirectory;                  // removed again when a later step fails
        QString bundlePath;                     // the verified bundle, on success
        QString errorText;                      // the failure's display text, empty on success
        std::optional<UpdateError> updateError; // when the failure is an UpdateError

        bool succeeded() const { return errorText.isEmpty(); }
    };

    // Starts `install` on a worker thread; `onProgress` gets each step on the main thread, in
    // order.
    static QFuture<Outcome> start(Settings settings, QString packageFile, QString expectedHash,
                                  StepHandler onProgress);

    // The whole installation, blocking; `report` is called on the calling thread. Writes the
    // console lines of each step and of a failure.
    static Outcome install(const Settings& settings, const QString& packageFile, const QString& expectedHash,
                           const StepHandler& report);

    // SHA-256 of a file's bytes as 64 lower-case hexadecimal digits. Fails with fileNotFound or
    // fileReadError.
    static QString calculateSHA256(const QString& file);
};

} // namespace kavoro
