/*
 * Runs the WeChat connection command from a sheet and shows how it goes. The view model holds the
 * state and the output; the sheet starts a run when it is shown or when retry is clicked, and
 * otherwise just reflects what the model signals. refresh() turns the state into spinner, symbol,
 * text and buttons, while refreshOutput() handles the text panel, so new output doesn't touch the
 * status row.
 */
#include "views/software/WeChatConnectView.h"

#include "ui/Theme.h"
#include "utilities/FireAndForget.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/SheetFrame.h"
#include "views/components/SheetHeader.h"
#include "views/components/SymbolLabel.h"
#include "views/software/ConnectionOutcome.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kavoro {

WeChatConnectView::WeChatConnectView(QString weixinInstallCommand, QWidget* parent)
    : WeChatConnectView(std::move(weixinInstallCommand), Options{}, parent) {}

// The model is held by shared pointer because startRun() hands a share of it to a queued call,
// which may outlive the sheet.
WeChatConnectView::WeChatConnectView(QString weixinInstallCommand, Options options, QWidget* parent)
    : QDialog(parent), m_model(std::make_shared<WeChatConnectViewModel>(
                           std::move(weixinInstallCommand), options.shell, options.accountOrigin)) {
    SheetFrame::setUp(this, QStringLiteral("weChatConnectView"), QStringLiteral("接入微信"));
    setFixedSize(700, 560);

    auto* header = new SheetHeader(QStringLiteral("接入微信"), SheetHeader::Close::leading, this);

    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    m_spinner = new ActivityIndicator(16, Theme::secondaryLabel(), body);
    m_statusSymbol = new SymbolLabel(QStringLiteral("checkmark.circle.fill"), 15, Theme::green(), body);
    m_statusText = new QLabel(body);
    m_statusText->setObjectName(QStringLiteral("statusText"));
    m_statusText->setFont(Theme::font(Theme::TextStyle::headline));
    statusRow->addWidget(m_spinner);
    statusRow->addWidget(m_statusSymbol);
    statusRow->addWidget(m_statusText);
    statusRow->addStretch();
    column->addLayout(statusRow);

    m_output = new QPlainTextEdit(body);
    m_output->setObjectName(QStringLiteral("outputPanel"));
    m_output->setReadOnly(true);
    m_output->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_output->setAccessibleName(QStringLiteral("接入输出"));
    m_output->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_output->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_output->setFont(Theme::monospaceFont(11));
    m_output->setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgba(0,0,0,0.88); color: %1; "
                                           "border-radius: 8px; padding: 12px; }")
                                .arg(Theme::green().name()) +
                            Theme::focusRingCss(QStringLiteral("QPlainTextEdit")));
    column->addWidget(m_output, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_done = new QPushButton(QStringLiteral("完成"), body);
    m_done->setObjectName(QStringLiteral("doneButton"));
    m_retry = new QPushButton(QStringLiteral("重试"), body);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    for (QPushButton* button : {m_done, m_retry}) {
        button->setDefault(true);
        // refresh() shows at most one of the two buttons, and with an expanding width that one
        // fills the row.
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(button);
    }
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_retry, &QPushButton::clicked, this, &WeChatConnectView::startRun);
    column->addLayout(buttons);

    SheetFrame::arrange(this, header, body);

    // With the sheet as receiver, Qt drops both connections when it is destroyed, so a model that
    // lives longer won't call into it.
    connect(m_model.get(), &WeChatConnectViewModel::stateChanged, this, &WeChatConnectView::refresh);
    connect(m_model.get(), &WeChatConnectViewModel::outputChanged, this, &WeChatConnectView::refreshOutput);
    // Signals report just later changes, so the first state and output are fetched here.
    refresh();
    refreshOutput();
}

WeChatConnectView::~WeChatConnectView() = default;

void WeChatConnectView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored, and must not start another run. A show() made by the program on a hidden sheet
    // does start one.
    if (!event->spontaneous())
        startRun();
}

// The queued call runs from the event loop, after the show or click handler has returned. Its
// lambda owns a copy of the shared pointer, so the model is still alive when the call arrives even
// if the sheet is gone.
void WeChatConnectView::startRun() {
    // A task of its own that is not tied to the sheet: closing the sheet lets it run on.
    QMetaObject::invokeMethod(
        m_model.get(), [model = m_model] { fireAndForget(model->runInstall()); }, Qt::QueuedConnection);
}

void WeChatConnectView::refresh() {
    const bool success = m_model->isSuccess();
    // Success wins if the model reports both, so the spinner, the outcome and the buttons can't
    // contradict each other.
    const bool failed = !success && m_model->isFailed();
    m_spinner->setVisible(!success && !failed);
    m_statusSymbol->setVisible(success || failed);
    if (success || failed) {
        ConnectionOutcome::show(m_statusSymbol, m_statusText, success);
    } else {
        m_statusText->setText(m_model->isRunning() ? QStringLiteral("请用微信扫描下方二维码...")
                                                   : QStringLiteral("正在启动..."));
    }
    m_done->setVisible(success);
    m_retry->setVisible(failed);
}

void WeChatConnectView::refreshOutput() {
    const QString output = m_model->output();
    // Replaces the whole text, which also resets the scroll position. The maximum is therefore
    // read afterwards, when the bar covers the new text.
    m_output->setPlainText(output.isEmpty() ? QStringLiteral("正在加载...") : output);
    // The newest output stays in view.
    m_output->verticalScrollBar()->setValue(m_output->verticalScrollBar()->maximum());
}

} // namespace kavoro
