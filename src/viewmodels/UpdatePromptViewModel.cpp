/*
 * Carries one offered update from download to installation and keeps the state the sheet draws.
 * Each download takes a new m_downloadAttempt number that its callbacks carry, so a late reply can
 * be told from one of the running transfer. A received package goes straight on to install(), and
 * changes of state are announced with stateChanged().
 */
#include "viewmodels/UpdatePromptViewModel.h"

#include "services/UpdateCheckService.h"

namespace kavoro {

UpdatePromptViewModel::UpdatePromptViewModel(AppVersionInfo version, UpdateCheckService& service,
                                             QObject* parent)
    : QObject(parent), m_version(std::move(version)), m_service(service) {}

void UpdatePromptViewModel::startDownload() {
    if (m_state.isDownloading || m_state.isInstalling)
        return;
    m_state.isDownloading = true;
    m_state.downloadProgress = 0;
    emit stateChanged();

    // A cancelled download still reports its end; by then a newer one may be running.
    const int attempt = ++m_downloadAttempt;
    QPointer<UpdatePromptViewModel> self(this);
    m_downloadTask = m_service.downloadUpdate(
        m_version,
        [self, attempt](double fraction) {
            if (!self || attempt != self->m_downloadAttempt || !self->m_state.isDownloading)
                return;
            self->m_state.downloadProgress = fraction;
            emit self->stateChanged();
        },
        [self, attempt](const UpdateDownloadResult& result) {
            if (!self)
                return;
            // If attempt 1 is cancelled and 2 starts, the late end of 1 finds the counter at 2 and
            // leaves the task and flags of 2 alone. After a cancel with no new start the number
            // still matches, and the cleared isDownloading tells.
            const bool current = attempt == self->m_downloadAttempt && self->m_state.isDownloading;
            if (!current) {
                // A late failure is still announced; a late package is dropped and not installed.
                if (!result.succeeded())
                    emit self->downloadFailed(result.errorText);
                return;
            }
            self->m_downloadTask = nullptr;
            self->m_state.isDownloading = false;
            if (!result.succeeded()) {
                emit self->stateChanged();
                emit self->downloadFailed(result.errorText);
                return;
            }
            // No stateChanged() comes between clearing isDownloading and this call, so listeners
            // go from downloading to installing without an idle state.
            self->install(*result.file);
        });
}

void UpdatePromptViewModel::install(const QString& packageFile) {
    m_state.isInstalling = true;
    m_state.installStep.clear();
    emit stateChanged();
    QPointer<UpdatePromptViewModel> self(this);
    m_service.installUpdate(
        packageFile, m_version.fileHash, m_version.buildNumber,
        [self] {
            if (!self)
                return;
            self->m_state.isInstalling = false;
            emit self->stateChanged();
        },
        [self](const QString& step) {
            if (!self)
                return;
            self->m_state.installStep = step;
            emit self->stateChanged();
        });
}

void UpdatePromptViewModel::cancelDownload() {
    if (!m_state.isDownloading)
        return;
    if (m_downloadTask)
        m_downloadTask->cancel();
    m_downloadTask = nullptr;
    m_state.isDownloading = false;
    m_state.downloadProgress = 0;
    emit stateChanged();
}

} // namespace kavoro
