#pragma once

#include "viewmodels/QQBotConnectViewModel.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QWebEngineProfile;

namespace kavoro {

class QQBotWebView;
class SymbolLabel;

// The sheet that connects OpenClaw to a QQ bot: the bot page until the user confirms the
// detected bot, then the progress of the connection. Closing it does not stop the flow.
class QQBotConnectView : public QDialog {
    Q_OBJECT

public:
    struct Options {
        QUrl url;                      // empty: the QQ platform's bot page
        ShellService* shell = nullptr; // null: the shared runner
        QWebEngineProfile* profile = nullptr;
    };

    explicit QQBotConnectView(QString qqbotInstallCommand, QWidget* parent = nullptr);
    QQBotConnectView(QString qqbotInstallCommand, Options options, QWidget* parent = nullptr);
    ~QQBotConnectView() override;

    static QUrl botPageURL();

    QQBotConnectViewModel* model() const { return m_model.get(); }
    QQBotWebView* webView() const { return m_webView; }
    QMessageBox* connectAlert() const { return m_alert; }

private:
    void refresh();
    void refreshAlert();

    std::shared_ptr<QQBotConnectViewModel> m_model;
    QStackedWidget* m_stack;
    QQBotWebView* m_webView = nullptr;
    SymbolLabel* m_statusSymbol;
    QLabel* m_statusText;
    QPlainTextEdit* m_log;
    QPushButton* m_done;
    QPointer<QMessageBox> m_alert;
};

} // namespace kavoro
