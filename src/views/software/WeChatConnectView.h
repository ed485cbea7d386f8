#pragma once

#include "viewmodels/WeChatConnectViewModel.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kavoro {

class ActivityIndicator;
class SymbolLabel;

// The sheet that connects OpenClaw to WeChat. Its flow starts when it is shown; closing it
// does not stop the flow.
class WeChatConnectView : public QDialog {
    Q_OBJECT

public:
    struct Options {
        ShellService* shell = nullptr; // null: the shared runner
        QString accountOrigin;         // empty: the build's setting
    };

    explicit WeChatConnectView(QString weixinInstallCommand, QWidget* parent = nullptr);
    WeChatConnectView(QString weixinInstallCommand, Options options, QWidget* parent = nullptr);
    ~WeChatConnectView() override;

    WeChatConnectViewModel* model() const { return m_model.get(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshOutput();
    void startRun();

    std::shared_ptr<WeChatConnectViewModel> m_model;
    ActivityIndicator* m_spinner;
    SymbolLabel* m_statusSymbol;
    QLabel* m_statusText;
    QPlainTextEdit* m_output;
    QPushButton* m_done;
    QPushButton* m_retry;
};

} // namespace kavoro
