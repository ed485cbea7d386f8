#include "services/UpdateInstaller.h"

#include "utilities/MainQueue.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace kavoro {

QCoro::Task<UpdateInstaller::Outcome> UpdateInstaller::run(Settings settings, QString packageFile,
                                                           QString expectedHash, StepHandler onProgress) {
    const StepHandler report = [onProgress](const QString& step) {
        postToMainQueue([onProgress, step] {
            if (onProgress)
                onProgress(step);
        });
    };
    Outcome outcome = co_await QtConcurrent::run([settings, packageFile, expectedHash, report] {
        return install(settings, packageFile, expectedHash, report);
    });
    // Let every step reported so far reach the caller before the outcome does.
    co_await mainQueueTurn();
    co_return outcome;
}

UpdateInstaller::Outcome UpdateInstaller::install(const Settings& settings, const QString& packageFile,
                                                  const QString& expectedHash, const StepHandler& report) {
    // The steps follow in the next change.
    Outcome outcome;
    outcome.updateError = UpdateError::extractFailed();
    outcome.errorText = outcome.updateError->displayText();
    return outcome;
}

QString UpdateInstaller::calculateSHA256(const QString& file) {
    throw UpdateError::fileNotFound();
}

} // namespace kavoro
