#pragma once

#include "models/AppVersionInfo.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace kavoro {

class ActivityIndicator;
class UpdateCheckService;
class UpdatePromptViewModel;

// The sheet that offers a found update: version, build, release notes, size and whether it is
// mandatory; it downloads the package with progress and installs it, which relaunches the app.
// Nothing closes it while a download or an installation runs, nor ever for a mandatory update.
class UpdatePromptView : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 500;
    static constexpr int sheetHeight = 500;

    UpdatePromptView(AppVersionInfo version, UpdateCheckService& service, QWidget* parent = nullptr);
    ~UpdatePromptView() override;

    UpdatePromptViewModel* model() const { return m_model; }

    // The update sheet now open anywhere in the app, if any: a newer offer opens no second one.
    static UpdatePromptView* openSheet();
    // Opens the sheet for `version` over `parent`, deleted when closed; nothing while another
    // update sheet is open (two sheets would start two downloads over each other).
    static UpdatePromptView* present(const AppVersionInfo& version, UpdateCheckService& service,
                                     QWidget* parent);
    // The self-updater's "更新失败" alert: warning, the error's text, one button "确定".
    static void showUpdateFailure(const QString& displayText, QWidget* parent);

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeDetails();
    QWidget* makeFooter();
    void refresh();
    void showDownloadFailure(const QString& displayText);

    UpdatePromptViewModel* m_model;
    QPushButton* m_later = nullptr;
    QStackedWidget* m_footer = nullptr;
    QPushButton* m_download = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_progressText = nullptr;
    QPushButton* m_cancel = nullptr;
    ActivityIndicator* m_spinner = nullptr;
    QLabel* m_stepText = nullptr;
};

} // namespace kavoro
