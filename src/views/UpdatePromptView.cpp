/*
 * Lays out and drives the dialog that offers an update: a header, a scrolling body built once from
 * the version, and a footer with three pages. Clicks on the footer's buttons go to the model,
 * whose stateChanged() leads back to refresh(); that picks the page, fills in progress and step,
 * and moves the keyboard focus off a control that vanishes. The model's canClose() guards both
 * reject() and closeEvent(). currentSheet() holds the open sheet for the whole program, which lets
 * present() refuse a second one.
 */
#include "views/UpdatePromptView.h"

#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "utilities/DisplayText.h"
#include "viewmodels/UpdatePromptViewModel.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/AlertBox.h"
#include "views/components/Divider.h"
#include "views/components/SheetFrame.h"
#include "views/components/TextLabel.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kavoro {

namespace {

using Style = Theme::TextStyle;

// The place for the one open sheet. As a QPointer it also becomes free when a sheet is destroyed
// without finishing first.
QPointer<UpdatePromptView>& currentSheet() {
    static QPointer<UpdatePromptView> sheet;
    return sheet;
}

QLabel* makeLabel(const QString& text, Style style, const QColor& color, QWidget* parent, bool bold = false) {
    QFont font = Theme::font(style);
    if (bold)
        font.setBold(true);
    return new TextLabel(text, font, color, parent);
}

// A glyph that only decorates the text beside it: a picture, so screen readers skip it.
QLabel* makeDecoration(const QString& symbol, qreal points, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    // The square box grows with the symbol and is cut to whole pixels: 10 points give 13.5, so 13.
    const int size = int(points * 1.35);
    label->setPixmap(Symbols::icon(symbol, points, color).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

} // namespace

// The model is a child of the dialog and goes with it; the service is only referenced and must
// outlive both.
UpdatePromptView::UpdatePromptView(AppVersionInfo version, UpdateCheckService& service, QWidget* parent)
    : QDialog(parent), m_model(new UpdatePromptViewModel(std::move(version), service, this)) {
    SheetFrame::setUp(this, QStringLiteral("updatePromptView"), QStringLiteral("发现新版本"));
    setAccessibleName(QStringLiteral("发现新版本"));
    setFixedSize(sheetWidth, sheetHeight);
    // A sheet built directly while another is open does not take the place over, which is why the
    // handler below frees it only if it is this sheet's own.
    if (!currentSheet())
        currentSheet() = this;
    // Freed on finishing and not on destruction: with WA_DeleteOnClose the deletion comes later,
    // and a new offer may open its sheet in between.
    connect(this, &QDialog::finished, this, [this] {
        if (currentSheet() == this)
            currentSheet() = nullptr;
    });

    // In this order: the footer's default button is the header's.
    QWidget* header = makeHeader();
    QWidget* details = makeDetails();
    QWidget* footer = makeFooter();
    SheetFrame::arrange(this, header, details, footer);

    // Connected once the widgets exist, since refresh() uses controls of both header and footer.
    // The direct call below gives them their first contents; until then the progress and step
    // labels are empty.
    connect(m_model, &UpdatePromptViewModel::stateChanged, this, &UpdatePromptView::refresh);
    connect(m_model, &UpdatePromptViewModel::downloadFailed, this, &UpdatePromptView::showDownloadFailure);
    refresh();
    // Focus starts on the safe choice where there is one.
    if (m_model->canClose())
        m_later->setFocus();
    else
        m_download->setFocus();
}

UpdatePromptView::~UpdatePromptView() = default;

UpdatePromptView* UpdatePromptView::openSheet() {
    return currentSheet();
}

// Returns the new sheet, or null when one is open already. The sheet deletes itself on closing, so
// a caller that keeps the pointer longer needs a QPointer.
UpdatePromptView* UpdatePromptView::present(const AppVersionInfo& version, UpdateCheckService& service,
                                            QWidget* parent) {
    if (openSheet())
        return nullptr;
    auto* sheet = new UpdatePromptView(version, service, parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // open() makes the dialog modal to its window and returns at once, without waiting for an
    // answer.
    sheet->open();
    return sheet;
}

// Needs no open sheet: it is static, and the alert belongs to the given parent. The text goes
// through DisplayText here, whereas showDownloadFailure() gets one that is ready for display.
void UpdatePromptView::showUpdateFailure(const QString& displayText, QWidget* parent) {
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("更新失败"),
                                  QStringLiteral("更新失败"), QMessageBox::NoButton, parent);
    alert->setObjectName(QStringLiteral("updateFailedAlert"));
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(DisplayText::paragraph(displayText));
    // setTextFormat() above is for the main text. The informative label exists only after
    // setInformativeText() and is reached by Qt's internal object name. Plain text makes markup
    // characters in an error show as they are; if the name is not found, the alert still appears
    // with the label's own format.
    if (auto* informative = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    AlertBox::keepLinesWhole(alert);
    // The constructor was given NoButton, so this is the single button, and Enter presses it.
    alert->setDefaultButton(alert->addButton(QStringLiteral("确定"), QMessageBox::AcceptRole));
    alert->setWindowModality(Qt::ApplicationModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->show();
}

// Creates m_later, which makeFooter() puts into its button loop and refresh() shows or hides.
QWidget* UpdatePromptView::makeHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("updateHeader"));
    // A child widget paints no background of its own by default; with this it fills itself from
    // the Window colour of the palette set below.
    header->setAutoFillBackground(true);
    QPalette palette = header->palette();
    palette.setColor(QPalette::Window, Theme::controlBackground());
    header->setPalette(palette);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 16, 16, 16);
    row->addWidget(makeDecoration(QStringLiteral("arrow.down.circle.fill"), Theme::points(Style::title),
                                  Theme::blue(), header));
    auto* title = makeLabel(QStringLiteral("发现新版本"), Style::title2, Theme::primaryLabel(), header, true);
    title->setObjectName(QStringLiteral("updateTitle"));
    row->addWidget(title);
    row->addStretch();
    m_later = new QPushButton(QStringLiteral("稍后提醒"), header);
    m_later->setObjectName(QStringLiteral("laterButton"));
    // arg() works on the first text only. The focus ring's CSS is appended afterwards, so a
    // percent sign in it could not be taken for a placeholder.
    m_later->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border-radius: 6px; padding: 3px 12px; }"
                       "QPushButton:pressed { background: %2; }")
            .arg(Theme::css(Theme::separator()), Theme::css(Theme::separator().darker(115))) +
        Theme::focusRingCss(QStringLiteral("QPushButton")));
    // reject() is virtual, so the click runs this class's version and passes the same canClose()
    // check as Escape.
    connect(m_later, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(m_later);
    return header;
}

// Filled once from the offered version, which stays the same for the life of the sheet; refresh()
// leaves this part alone.
QWidget* UpdatePromptView::makeDetails() {
    const AppVersionInfo& version = m_model->version();
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("updateDetails"));
    // Lets the content follow the width of the viewport. The wrapped release notes need that, as
    // there is no horizontal scroll bar to reach text beyond the edge.
    scroll->setWidgetResizable(true);
    // Its texts take the keyboard focus; the scroll area follows it to them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAccessibleName(QStringLiteral("更新详情"));
    // The texts inside take the keyboard focus; the scroll area follows it to them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(20);

    auto* versionBlock = new QVBoxLayout;
    versionBlock->setSpacing(8);
    versionBlock->addWidget(
        makeLabel(QStringLiteral("版本号"), Style::caption, Theme::secondaryLabel(), content));
    auto* versionText =
        makeLabel(DisplayText::line(version.version), Style::title3, Theme::primaryLabel(), content, true);
    versionText->setObjectName(QStringLiteral("versionText"));
    versionText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The caption is a separate label, so the name repeats it: a screen reader that lands on the
    // value says what it is.
    versionText->setAccessibleName(QStringLiteral("版本号 ") + DisplayText::line(version.version));
    versionBlock->addWidget(versionText);
    auto* build = makeLabel(UpdatePromptContent::buildNumberText(version.buildNumber), Style::caption,
                            Theme::secondaryLabel(), content);
    build->setObjectName(QStringLiteral("buildNumberText"));
    versionBlock->addWidget(build);
    column->addLayout(versionBlock);
    column->addWidget(new Divider(Qt::Horizontal, content, 1));

    auto* notesBlock = new QVBoxLayout;
    notesBlock->setSpacing(8);
    notesBlock->addWidget(
        makeLabel(QStringLiteral("更新说明"), Style::caption, Theme::secondaryLabel(), content));
    // One prepared text serves both the label and its accessible description, so what is read out
    // matches what is shown.
    const QString releaseNotes = DisplayText::document(version.releaseNotes);
    auto* notes = makeLabel(releaseNotes, Style::body, Theme::primaryLabel(), content);
    notes->setObjectName(QStringLiteral("releaseNotesText"));
    notes->setWordWrap(true);
    notes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    notes->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    notes->setAccessibleName(QStringLiteral("更新说明"));
    notes->setAccessibleDescription(releaseNotes);
    notesBlock->addWidget(notes);
    column->addLayout(notesBlock);
    column->addWidget(new Divider(Qt::Horizontal, content, 1));

    auto* sizeRow = new QHBoxLayout;
    auto* sizeBlock = new QVBoxLayout;
    sizeBlock->setSpacing(4);
    sizeBlock->addWidget(
        makeLabel(QStringLiteral("文件大小"), Style::caption, Theme::secondaryLabel(), content));
    auto* size = makeLabel(UpdatePromptContent::sizeText(version.fileSize), Style::body,
                           Theme::primaryLabel(), content);
    size->setObjectName(QStringLiteral("fileSizeText"));
    sizeBlock->addWidget(size);
    sizeRow->addLayout(sizeBlock);
    sizeRow->addStretch();
    // For an optional update the badge is not created at all, rather than hidden. Its triangle is
    // a bare picture; the label beside it carries the meaning.
    if (version.isMandatory) {
        auto* badge = new QWidget(content);
        badge->setObjectName(QStringLiteral("mandatoryBadge"));
        auto* badgeRow = new QHBoxLayout(badge);
        badgeRow->setContentsMargins(0, 0, 0, 0);
        badgeRow->setSpacing(4);
        badgeRow->addWidget(makeDecoration(QStringLiteral("exclamationmark.triangle.fill"),
                                           Theme::points(Style::caption), Theme::orange(), badge));
        badgeRow->addWidget(makeLabel(QStringLiteral("强制更新"), Style::caption, Theme::orange(), badge));
        sizeRow->addWidget(badge);
    }
    column->addLayout(sizeRow);
    // Takes up the spare height, so short notes leave the blocks at the top instead of spreading
    // them apart.
    column->addStretch();
    // Comes last because QScrollArea wants the content's layout in place before it takes the
    // widget. The scroll area owns the content from here on.
    scroll->setWidget(content);
    return scroll;
}

// The pages must be added in the order of UpdatePromptContent::Footer: idle is 0, downloading 1
// and installing 2. refresh() uses the enum's number as the page index, so a page put elsewhere
// would show for the wrong state.
QWidget* UpdatePromptView::makeFooter() {
    m_footer = new QStackedWidget(this);
    m_footer->setObjectName(QStringLiteral("updateFooter"));

    auto* idle = new QWidget(m_footer);
    auto* idleLayout = new QVBoxLayout(idle);
    idleLayout->setContentsMargins(16, 16, 16, 16);
    m_download = new QPushButton(QStringLiteral("下载更新"), idle);
    m_download->setObjectName(QStringLiteral("downloadButton"));
    m_download->setFont(Theme::font(Style::headline));
    m_download->setMinimumHeight(36);
    m_download->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; }"
                       "QPushButton:pressed { background: %2; }")
            .arg(Theme::css(Theme::blue()), Theme::css(Theme::blue().darker(120))) +
        Theme::focusRingCss(QStringLiteral("QPushButton"), true));
    // The click only asks the model. The page changes when the model reports its new state, so a
    // start that the model ignores leaves the footer as it is.
    connect(m_download, &QPushButton::clicked, m_model, &UpdatePromptViewModel::startDownload);
    idleLayout->addWidget(m_download);
    m_footer->addWidget(idle);

    auto* downloading = new QWidget(m_footer);
    auto* downloadingLayout = new QVBoxLayout(downloading);
    downloadingLayout->setContentsMargins(16, 16, 16, 16);
    downloadingLayout->setSpacing(12);
    auto* progressColumn = new QVBoxLayout;
    progressColumn->setContentsMargins(16, 0, 16, 0);
    progressColumn->setSpacing(8);
    m_progressBar = new QProgressBar(downloading);
    m_progressBar->setObjectName(QStringLiteral("downloadProgressBar"));
    // A thousand steps move the bar by tenths of a percent, finer than the whole percent in the
    // text below it.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressBar->setAccessibleName(QStringLiteral("下载进度"));
    progressColumn->addWidget(m_progressBar);
    m_progressText = makeLabel(QString(), Style::caption, Theme::secondaryLabel(), downloading);
    m_progressText->setObjectName(QStringLiteral("downloadProgressText"));
    m_progressText->setAlignment(Qt::AlignCenter);
    progressColumn->addWidget(m_progressText);
    downloadingLayout->addLayout(progressColumn);
    m_cancel = new QPushButton(QStringLiteral("取消下载"), downloading);
    m_cancel->setObjectName(QStringLiteral("cancelDownloadButton"));
    m_cancel->setFlat(true);
    // Borderless, yet a keyboard user sees where focus is.
    m_cancel->setStyleSheet(
        QStringLiteral("QPushButton { border-radius: 5px; padding: 3px 10px; background: transparent; }") +
        Theme::focusRingCss(QStringLiteral("QPushButton")));
    connect(m_cancel, &QPushButton::clicked, m_model, &UpdatePromptViewModel::cancelDownload);
    downloadingLayout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    m_footer->addWidget(downloading);

    auto* installing = new QWidget(m_footer);
    auto* installingLayout = new QVBoxLayout(installing);
    installingLayout->setContentsMargins(16, 20, 16, 20);
    installingLayout->setSpacing(10);
    m_spinner = new ActivityIndicator(int(28 * 0.9), Theme::secondaryLabel(), installing);
    installingLayout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    auto* installingTitle = makeLabel(QStringLiteral("正在安装更新，请稍候..."), Style::headline,
                                      Theme::primaryLabel(), installing);
    installingTitle->setObjectName(QStringLiteral("installingText"));
    installingTitle->setAlignment(Qt::AlignCenter);
    installingLayout->addWidget(installingTitle);
    m_stepText = makeLabel(QString(), Style::caption, Theme::secondaryLabel(), installing);
    m_stepText->setObjectName(QStringLiteral("installStepText"));
    m_stepText->setAlignment(Qt::AlignCenter);
    m_stepText->setWordWrap(true);
    // Focus rests here while nothing can be pressed, and a screen reader reads the step.
    m_stepText->setFocusPolicy(Qt::StrongFocus);
    installingLayout->addWidget(m_stepText);
    m_footer->addWidget(installing);

    // Enter never starts the download, which ends in a restart: the default is "稍后提醒".
    for (QPushButton* button : {m_later, m_download, m_cancel}) {
        // Push buttons in a dialog are auto-default, so Enter would press whichever has the focus.
        // Both flags go off for all three before a single default is chosen.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // QDialog presses a default button only while it is visible, so Enter starts nothing when
    // m_later is hidden either.
    m_later->setDefault(true);
    return m_footer;
}

// Sets the controls from the model's whole state and remembers nothing between calls, so it can
// run after any change, however many times. A new state field that the sheet shows has to be
// applied here.
void UpdatePromptView::refresh() {
    const UpdatePromptState& state = m_model->state();
    const auto footer = UpdatePromptContent::footer(state);
    // Read before anything is hidden: Qt moves the focus on when its widget disappears, and
    // afterwards the old holder could no longer be told.
    QWidget* focused = focusWidget();
    const bool hadFocus = focused && isAncestorOf(focused);
    m_later->setVisible(m_model->canClose());
    m_footer->setCurrentIndex(int(footer));
    // A stacked widget otherwise asks for the height of its tallest page. Fixing it to the current
    // page leaves the rest of the fixed sheet height to the details; it has to follow the page
    // change above.
    m_footer->setFixedHeight(m_footer->currentWidget()->sizeHint().height());
    // A fraction of 0.4567 gives 456 of 1000. Values outside the range are held at its ends, so
    // 1.02 gives 1000.
    m_progressBar->setValue(int(qBound(0.0, state.downloadProgress, 1.0) * 1000));
    m_progressText->setText(UpdatePromptContent::progressText(state.downloadProgress));
    // Copied from the label, so it must come after setText() or it would describe the previous
    // progress.
    m_progressBar->setAccessibleDescription(m_progressText->text());
    m_stepText->setText(UpdatePromptContent::installStepText(state.installStep));
    // Focus follows the footer's one control, so a keyboard user never lands on a hidden one.
    if (hadFocus && (!focused->isVisible() || !focused->isEnabled())) {
        // Pressing m_download hides its own page, so the focus moves to m_cancel; when the
        // installation begins it moves on to m_stepText. If the download fails or is cancelled
        // instead, it returns to m_download.
        if (footer == UpdatePromptContent::Footer::idle)
            m_download->setFocus();
        else if (footer == UpdatePromptContent::Footer::downloading)
            m_cancel->setFocus();
        else
            m_stepText->setFocus();
    }
}

void UpdatePromptView::reject() {
    // Escape and the window's close button close the sheet only where "稍后提醒" would.
    if (!m_model->canClose())
        return;
    QDialog::reject();
}

// Refuses before QDialog handles the event. An ignored close event leaves the window open, and
// WA_DeleteOnClose does not take effect.
void UpdatePromptView::closeEvent(QCloseEvent* event) {
    if (!m_model->canClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Leaves the sheet's state alone: for the running attempt the model has already gone back to idle
// and said so. It can also appear over a newer download, because failures of earlier attempts are
// passed on too. As a child of the sheet, the alert is destroyed with it.
void UpdatePromptView::showDownloadFailure(const QString& displayText) {
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("下载失败"),
                                  QStringLiteral("下载失败"), QMessageBox::Ok, this);
    alert->setObjectName(QStringLiteral("downloadFailedAlert"));
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(displayText);
    // Has to follow setInformativeText(), which creates this label.
    if (auto* informative = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    AlertBox::keepLinesWhole(alert);
    alert->setWindowModality(Qt::ApplicationModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->show();
}

} // namespace kavoro
