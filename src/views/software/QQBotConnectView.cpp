/*
 * Drives a sheet with two stacked pages: a web page that reports bot credentials, and a progress
 * page with a status line, a log and a done button. Reports go into the shared view model, whose
 * change signals call back into refresh and refreshAlert, so the widgets are redrawn from the
 * model and hold no flow state of their own. A press on the alert's accept button starts the
 * connection, and once the model shows its log the web page is removed for good. The queued start
 * carries its own shared_ptr to the model, so it does not depend on the dialog still existing.
 */
#include "views/software/QQBotConnectView.h"

#include "ui/Theme.h"
#include "utilities/BuildSettings.h"
#include "utilities/FireAndForget.h"
#include "views/components/AlertBox.h"
#include "views/components/SheetFrame.h"
#include "views/components/SheetHeader.h"
#include "views/components/SymbolLabel.h"
#include "views/software/ConnectionOutcome.h"
#include "views/software/QQBotWebView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kavoro {

QQBotConnectView::QQBotConnectView(QString qqbotInstallCommand, QWidget* parent)
    : QQBotConnectView(std::move(qqbotInstallCommand), Options{}, parent) {}

// Builds both pages first and connects the model afterwards, because refresh writes to the status
// symbol, the status text and the done button and needs all three to exist.
QQBotConnectView::QQBotConnectView(QString qqbotInstallCommand, Options options, QWidget* parent)
    : QDialog(parent),
      m_model(std::make_shared<QQBotConnectViewModel>(std::move(qqbotInstallCommand), options.shell)),
      m_stack(new QStackedWidget(this)) {
    SheetFrame::setUp(this, QStringLiteral("qqbotConnectView"), QStringLiteral("接入 QQ 机器人"));
    setFixedSize(800, 600);

    auto* header = new SheetHeader(QStringLiteral("接入 QQ 机器人"), SheetHeader::Close::leading, this);

    // The page area.
    QQBotWebView::Options webOptions;
    webOptions.profile = options.profile;
    // The web view's callback gets only a weak reference: it does not keep the model alive, and a
    // report that arrives after the model is gone is dropped.
    const std::weak_ptr<QQBotConnectViewModel> weak = m_model;
    m_webView = new QQBotWebView(
        options.url.isEmpty() ? botPageURL() : options.url,
        [weak](const QString& appId, const QString& appSecret) {
            if (const auto model = weak.lock())
                model->credentialsDetected(appId, appSecret);
        },
        webOptions, m_stack);
    // The first widget added to a QStackedWidget is the one it shows, so the web page is in front
    // until refresh removes it; the progress page then becomes current by itself.
    m_stack->addWidget(m_webView);

    // The progress area.
    auto* progress = new QWidget(m_stack);
    progress->setObjectName(QStringLiteral("progressArea"));
    auto* column = new QVBoxLayout(progress);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addStretch();
    auto* statusRow = new QHBoxLayout;
    m_statusSymbol =
        new SymbolLabel(QStringLiteral("arrow.triangle.2.circlepath"), 15, Theme::blue(), progress);
    m_statusSymbol->setObjectName(QStringLiteral("statusSymbol"));
    m_statusText = new QLabel(progress);
    m_statusText->setObjectName(QStringLiteral("statusText"));
    m_statusText->setFont(Theme::font(Theme::TextStyle::headline));
    statusRow->addWidget(m_statusSymbol);
    statusRow->addWidget(m_statusText);
    statusRow->addStretch();
    column->addLayout(statusRow);
    m_log = new QPlainTextEdit(progress);
    m_log->setObjectName(QStringLiteral("connectLog"));
    m_log->setReadOnly(true);
    m_log->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_log->setAccessibleName(QStringLiteral("接入日志"));
    m_log->setMaximumHeight(300);
    m_log->setFont(Theme::monospaceFont(Theme::points(Theme::TextStyle::caption)));
    m_log->setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgba(0,0,0,0.85); color: %1; "
                                        "border-radius: 8px; padding: 12px; }")
                             .arg(Theme::green().name()) +
                         Theme::focusRingCss(QStringLiteral("QPlainTextEdit")));
    column->addWidget(m_log);
    m_done = new QPushButton(QStringLiteral("完成"), progress);
    m_done->setObjectName(QStringLiteral("doneButton"));
    m_done->setDefault(true);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    auto* doneRow = new QHBoxLayout;
    doneRow->addWidget(m_done);
    doneRow->addStretch();
    column->addLayout(doneRow);
    column->addStretch();
    m_stack->addWidget(progress);

    SheetFrame::arrange(this, header, m_stack);

    connect(m_model.get(), &QQBotConnectViewModel::showLogChanged, this, &QQBotConnectView::refresh);
    connect(m_model.get(), &QQBotConnectViewModel::connectSuccessChanged, this, &QQBotConnectView::refresh);
    connect(m_model.get(), &QQBotConnectViewModel::connectLogChanged, this, [this] {
        // The panel keeps its scroll position: it does not follow new output by itself.
        const int position = m_log->verticalScrollBar()->value();
        // setPlainText replaces the whole document and resets the scroll bar, so the value saved
        // above has to be put back after it. The scroll bar clamps a value that is too large for
        // the new text.
        m_log->setPlainText(m_model->connectLog());
        m_log->verticalScrollBar()->setValue(position);
    });
    connect(m_model.get(), &QQBotConnectViewModel::showConnectAlertChanged, this,
            &QQBotConnectView::refreshAlert);
    // A new detection can come in while the alert is already open; going through refreshAlert
    // makes the open box read its message again.
    connect(m_model.get(), &QQBotConnectViewModel::detectedChanged, this, &QQBotConnectView::refreshAlert);
    // Draws the starting state before any signal has arrived, which also hides the done button
    // until there is an outcome.
    refresh();
}

QQBotConnectView::~QQBotConnectView() = default;

// The path brings its own leading slash, so the configured origin is expected to end without one.
QUrl QQBotConnectView::botPageURL() {
    return QUrl(BuildSettings::current().qqPlatformOrigin + QStringLiteral("/qqbot/openclaw/index.html"));
}

// Can run on either connected signal and any number of times: the web page is taken down only on
// the first pass that finds the log shown, and the rest is set again from the model. With neither
// success nor failure set, the row shows the running state.
void QQBotConnectView::refresh() {
    if (m_model->showLog() && m_webView) {
        // The page and its reports end once the flow has started.
        m_stack->removeWidget(m_webView);
        // removeWidget only takes the page out of the stack, it does not delete it. The deferred
        // delete lets calls still running inside the page return first, and the null pointer makes
        // webView() report that it is gone.
        m_webView->deleteLater();
        m_webView = nullptr;
    }
    const bool success = m_model->connectSuccess();
    const bool failed = m_model->connectFailed();
    if (success || failed) {
        ConnectionOutcome::show(m_statusSymbol, m_statusText, success);
    } else {
        m_statusSymbol->setSymbolName(QStringLiteral("arrow.triangle.2.circlepath"));
        m_statusSymbol->setColor(Theme::blue());
        m_statusText->setText(QStringLiteral("正在接入..."));
    }
    m_done->setVisible(success || failed);
}

// Brings the alert in line with the model's flag: closes it when the flag is off, otherwise
// creates it if needed and updates its text. The box deletes itself on closing, which clears the
// QPointer, so the next request builds a new one.
void QQBotConnectView::refreshAlert() {
    if (!m_model->showConnectAlert()) {
        if (m_alert)
            m_alert->close();
        return;
    }
    if (!m_alert) {
        m_alert = new QMessageBox(QMessageBox::Question, QStringLiteral("检测到机器人凭证"), QString(),
                                  QMessageBox::NoButton, this);
        m_alert->setObjectName(QStringLiteral("qqbotConnectAlert"));
        m_alert->setWindowModality(Qt::WindowModal);
        m_alert->setAttribute(Qt::WA_DeleteOnClose);
        m_alert->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        QPushButton* connectButton = m_alert->addButton(QStringLiteral("接入"), QMessageBox::AcceptRole);
        AlertBox::makeCancelDefault(m_alert);
        AlertBox::keepLinesWhole(m_alert);
        // The flag is cleared for every button, so the model agrees with the box that is about to
        // close. Only the accept button goes on to start the connection.
        connect(m_alert, &QMessageBox::buttonClicked, this, [this, connectButton](QAbstractButton* button) {
            m_model->setShowConnectAlert(false);
            if (button != connectButton)
                return;
            // A new main-thread task that nobody awaits; it outlives the sheet.
            QMetaObject::invokeMethod(
                m_model.get(), [model = m_model] { fireAndForget(model->connectQQBot()); },
                Qt::QueuedConnection);
        });
        // Covers the ways of closing that press no button, such as the close() call above;
        // otherwise the flag could stay set with no box on screen.
        connect(m_alert, &QMessageBox::finished, this, [this] { m_model->setShowConnectAlert(false); });
    }
    // Set on every pass and not just at creation, so that an open box shows the latest message.
    // open() returns at once and does not block the event loop.
    m_alert->setText(m_model->confirmationMessage());
    m_alert->open();
}

} // namespace kavoro
