#pragma once

#include "models/AppVersionInfo.h"
#include "viewmodels/UpdatePromptContent.h"

#include <QObject>
#include <QPointer>

namespace kavoro {

class UpdateCheckService;
class UpdateDownload;

// The update sheet's state and actions: downloads the offered package, then installs it
// through the self-updater. Replies that arrive after the sheet has gone are dropped.
class UpdatePromptViewModel : public QObject {
    Q_OBJECT

public:
    UpdatePromptViewModel(AppVersionInfo version, UpdateCheckService& service, QObject* parent = nullptr);

    const AppVersionInfo& version() const { return m_version; }
    const UpdatePromptState& state() const { return m_state; }
    bool canClose() const { return UpdatePromptContent::canClose(m_state, m_version.isMandatory); }

    // "下载更新": ignored while a download or an installation runs.
    void startDownload();
    // "取消下载": back to idle at once; the cancelled transfer still reports its failure.
    void cancelDownload();

signals:
    void stateChanged();
    // A download ended without the package; the text is the failure's display text.
    void downloadFailed(const QString& displayText);

private:
    void install(const QString& packageFile);

    AppVersionInfo m_version;
    UpdateCheckService& m_service;
    UpdatePromptState m_state;
    QPointer<UpdateDownload> m_downloadTask;
    int m_downloadAttempt = 0;
};

} // namespace kavoro
