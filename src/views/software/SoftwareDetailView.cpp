/*
 * Builds a scrolling page once and then changes its widgets in place: a header, two rows of
 * actions, an error banner, an info grid and a terminal pane. Signals from the software item, the
 * list view model and its agent integration lead to one refresh that rereads everything, while new
 * terminal output takes a shorter path to the pane alone. The buttons come from a
 * SoftwareActionPlan. A press makes the plan again, finds its element by the button's object name
 * and runs the command as a task, an alert or a sheet. Because widgets are reused, keyboard focus
 * can survive a redraw.
 */
#include "views/software/SoftwareDetailView.h"

#include "services/AgentIntegration.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "utilities/DisplayText.h"
#include "utilities/FireAndForget.h"
#include "utilities/OnTask.h"
#include "viewmodels/SoftwareListViewModel.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/AlertBox.h"
#include "views/components/Divider.h"
#include "views/components/ElidingLabel.h"
#include "views/components/LinkButton.h"
#include "views/components/SymbolLabel.h"
#include "views/software/InfoRow.h"
#include "views/software/QQBotConnectView.h"
#include "views/software/SoftwareIconView.h"
#include "views/software/TerminalOutputView.h"
#include "views/software/WeChatConnectView.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavoro {

namespace {

using Plan = SoftwareActionPlan;
using Style = Theme::TextStyle;

QString colorCss(const QColor& c) {
    return QStringLiteral("color: %1;").arg(Theme::css(c));
}

QColor withAlpha(QColor c, qreal alpha) {
    c.setAlphaF(alpha);
    return c;
}

// The look of an action button; the same text means the same look.
QString buttonStyle(Plan::Style style, const QColor& tint) {
    const QString ring = Theme::focusRingCss(QStringLiteral("QPushButton"), style == Plan::Style::prominent);
    // The filled look: solid tint with white text, darker while pressed (darker(120) divides the
    // brightness by 1.2) and at 45 percent opacity when disabled.
    if (style == Plan::Style::prominent)
        return QStringLiteral(
                   "QPushButton { background: %1; color: white; border-radius: 6px; padding: 3px 10px; }"
                   "QPushButton:pressed { background: %2; }"
                   "QPushButton:disabled { background: %3; color: rgba(255,255,255,0.7); }")
                   .arg(Theme::css(tint), Theme::css(tint.darker(120)), Theme::css(withAlpha(tint, 0.45))) +
               ring;
    // Styles other than prominent share the pale look: text in the tint on a 12 percent wash of
    // it, 25 percent while pressed.
    return QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 6px; padding: 3px 10px; }"
                          "QPushButton:pressed { background: %3; }")
               .arg(Theme::css(withAlpha(tint, 0.12)), Theme::css(tint), Theme::css(withAlpha(tint, 0.25))) +
           ring;
}

} // namespace

// Builds the lasting parts of the page, connects the signals and draws the first state at the end,
// since refresh touches nearly every member widget. The item and the view model are held by shared
// pointers, so the raw pointers used for the connections stay valid while the page exists.
SoftwareDetailView::SoftwareDetailView(AISoftwarePtr software,
                                       std::shared_ptr<SoftwareListViewModel> viewModel, QWidget* parent)
    : QScrollArea(parent), m_software(std::move(software)), m_viewModel(std::move(viewModel)) {
    setObjectName(QStringLiteral("softwareDetailView"));
    // The content follows the width of the viewport. With the horizontal scroll bar switched off,
    // anything wider would be cut, so long texts below have to wrap or elide.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // The page's controls take the keyboard focus; the scroll area follows it to them.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWindowTitle(DisplayText::line(m_software->name()));

    // Created without a parent; setWidget at the end of the layout code hands it to the scroll
    // area, which then owns it.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("softwareDetailContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);
    column->setAlignment(Qt::AlignTop);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    auto* tile = new QWidget(content);
    tile->setObjectName(QStringLiteral("iconTile"));
    tile->setFixedSize(64, 64);
    tile->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the background and the rounded corners to the tile itself, so the
    // icon inside does not inherit them.
    tile->setStyleSheet(QStringLiteral("#iconTile { background: %1; border-radius: 16px; }")
                            .arg(Theme::css(withAlpha(Theme::blue(), 0.1))));
    auto* icon = new SoftwareIconView(m_software->iconURL(), m_software->iconName(), 64, tile);
    icon->setGeometry(0, 0, 64, 64);
    header->addWidget(tile, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    // A long name wraps and then elides rather than widening the page past the window.
    m_name = new ElidingLabel(2, content);
    m_name->setObjectName(QStringLiteral("softwareName"));
    QFont titleFont = Theme::font(Style::title);
    titleFont.setBold(true);
    m_name->setFont(titleFont);
    m_description = new ElidingLabel(2, content);
    m_description->setObjectName(QStringLiteral("softwareDescription"));
    m_description->setFont(Theme::font(Style::body));
    m_description->setStyleSheet(colorCss(Theme::secondaryLabel()));
    auto* labels = new QHBoxLayout;
    labels->setSpacing(12);
    auto* tag = new QHBoxLayout;
    tag->setSpacing(4);
    tag->addWidget(new SymbolLabel(categorySymbolName(), Theme::points(Style::caption) + 2,
                                   Theme::secondaryLabel(), content));
    m_category = new QLabel(content);
    m_category->setObjectName(QStringLiteral("categoryLabel"));
    m_category->setFont(Theme::font(Style::caption));
    m_category->setStyleSheet(colorCss(Theme::secondaryLabel()));
    tag->addWidget(m_category);
    auto* status = new QHBoxLayout;
    status->setSpacing(4);
    m_statusSymbol = new SymbolLabel(symbolName(m_software->status()), Theme::points(Style::caption) + 2,
                                     Theme::color(color(m_software->status())), content);
    status->addWidget(m_statusSymbol);
    m_status = new QLabel(content);
    m_status->setObjectName(QStringLiteral("statusLabel"));
    m_status->setFont(Theme::font(Style::caption));
    status->addWidget(m_status);
    labels->addLayout(tag);
    labels->addLayout(status);
    labels->addStretch();
    titles->addWidget(m_name);
    titles->addWidget(m_description);
    titles->addLayout(labels);
    header->addLayout(titles, 1);
    column->addLayout(header);

    column->addWidget(new Divider(Qt::Horizontal, content));

    m_actions = new QWidget(content);
    m_actions->setObjectName(QStringLiteral("actionButtons"));
    auto* actionsLayout = new QVBoxLayout(m_actions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(10);
    // Each row owns one spinner and one busy label for good. Both start hidden and outside the
    // layout; refreshActions inserts them when the plan asks for them. The stretch is the only
    // item at first and stays last, which keeps everything inserted before it on the left.
    for (ActionRow& row : m_actionRows) {
        row.widget = new QWidget(m_actions);
        row.layout = new QHBoxLayout(row.widget);
        row.layout->setContentsMargins(0, 0, 0, 0);
        row.layout->setSpacing(12);
        row.layout->addStretch();
        row.spinner = new ActivityIndicator(16, Theme::secondaryLabel(), row.widget);
        row.spinner->hide();
        row.busyText = new QLabel(row.widget);
        row.busyText->setStyleSheet(colorCss(Theme::secondaryLabel()));
        row.busyText->hide();
        actionsLayout->addWidget(row.widget);
    }
    column->addWidget(m_actions);

    m_errorBanner = new QWidget(content);
    m_errorBanner->setObjectName(QStringLiteral("errorBanner"));
    m_errorBanner->setAttribute(Qt::WA_StyledBackground);
    m_errorBanner->setStyleSheet(QStringLiteral("#errorBanner { background: %1; border-radius: 8px; }")
                                     .arg(Theme::css(withAlpha(Theme::red(), 0.1))));
    auto* banner = new QHBoxLayout(m_errorBanner);
    banner->setContentsMargins(12, 10, 12, 10);
    banner->addWidget(
        new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 15, Theme::yellow(), m_errorBanner));
    m_errorText = new QLabel(m_errorBanner);
    m_errorText->setObjectName(QStringLiteral("errorText"));
    // Without this QLabel guesses the format, and an error message that contains tags could be
    // drawn as rich text.
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    m_errorText->setStyleSheet(colorCss(Theme::red()));
    banner->addWidget(m_errorText, 1);
    column->addWidget(m_errorBanner);

    auto* info = new QWidget(content);
    info->setObjectName(QStringLiteral("infoSection"));
    info->setAttribute(Qt::WA_StyledBackground);
    info->setStyleSheet(QStringLiteral("#infoSection { background: %1; border-radius: 12px; }")
                            .arg(Theme::css(Theme::controlBackground())));
    auto* infoLayout = new QVBoxLayout(info);
    infoLayout->setContentsMargins(16, 16, 16, 16);
    infoLayout->setSpacing(12);
    auto* infoTitle = new QLabel(QStringLiteral("软件信息"), info);
    infoTitle->setFont(Theme::font(Style::headline));
    infoLayout->addWidget(infoTitle);
    m_infoGrid = new QGridLayout;
    m_infoGrid->setVerticalSpacing(12);
    m_infoGrid->setHorizontalSpacing(12);
    // Equal stretch and equal minimum widths let the two columns share the card evenly, whatever
    // their cells contain.
    m_infoGrid->setColumnStretch(0, 1);
    m_infoGrid->setColumnStretch(1, 1);
    m_infoGrid->setColumnMinimumWidth(0, 10);
    m_infoGrid->setColumnMinimumWidth(1, 10);
    infoLayout->addLayout(m_infoGrid);
    column->addWidget(info);

    m_terminal =
        new TerminalOutputView(m_viewModel->terminalOutput(), DisplayText::line(m_software->name()), content);
    m_terminal->setMinimumHeight(200);
    m_terminal->setMaximumHeight(400);
    m_terminal->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_terminal->setFixedHeight(300);
    // The pane keeps this callback, so it captures the model weakly. Once the model is gone the
    // pane gets an empty text and 0.
    const std::weak_ptr<SoftwareListViewModel> outputOwner = m_viewModel;
    m_terminal->setOutputSource([outputOwner]() -> std::pair<QString, qint64> {
        if (const auto vm = outputOwner.lock())
            return {vm->terminalOutput(), vm->terminalOutputDropped()};
        return {};
    });
    column->addWidget(m_terminal);
    column->addStretch();
    setWidget(content);

    // The signals in each braced list have the same pointer type, which the loop needs to deduce
    // it; a signal with a different signature needs its own connect.
    AISoftware* item = m_software.get();
    for (auto signal :
         {&AISoftware::statusChanged, &AISoftware::versionChanged, &AISoftware::installedAtChanged})
        connect(item, signal, this, &SoftwareDetailView::refresh);
    SoftwareListViewModel* vm = m_viewModel.get();
    for (auto signal : {&SoftwareListViewModel::changed, &SoftwareListViewModel::isOperatingChanged,
                        &SoftwareListViewModel::errorMessageChanged})
        connect(vm, signal, this, &SoftwareDetailView::refresh);
    AgentIntegration* agents = &vm->agents();
    for (auto signal :
         {&AgentIntegration::configuredSoftwareIdsChanged, &AgentIntegration::isQQBotConnectedChanged,
          &AgentIntegration::isWeChatConnectedChanged, &AgentIntegration::isApprovalsDisabledChanged})
        connect(agents, signal, this, &SoftwareDetailView::refresh);
    // Output changes touch only the pane, which reads them once a frame: they come thousands of
    // times during a long command.
    connect(vm, &SoftwareListViewModel::terminalOutputChanged, this, &SoftwareDetailView::refreshTerminal);

    // Only agents have these connection and approval states, so other software skips the checks.
    // The task holds neither the page nor the model while it waits to start. Once running, the
    // locked `vm` keeps the model alive across both awaits, but the page may be gone by then, so
    // `self` is tested before the signal is emitted.
    if (Plan::isAgent(m_software->id())) {
        const QPointer<SoftwareDetailView> self(this);
        const std::weak_ptr<SoftwareListViewModel> weakVm = m_viewModel;
        onTask(this, [self, weakVm]() -> QCoro::Task<> {
            const auto vm = weakVm.lock();
            if (!vm)
                co_return;
            vm->checkQQBotConnection();
            co_await vm->checkWeChatConnection();
            co_await vm->checkApprovalsStatus();
            if (self)
                emit self->agentStateRefreshed();
        });
    }
    refresh();
}

// Rereads every section from the model, so any connected signal can trigger it without saying what
// changed. updateTabOrder has to come last, as it uses the button rows and info rows that the
// steps before it bring up to date.
void SoftwareDetailView::refresh() {
    refreshHeader();
    // The pane first: the action block may hand the keyboard focus to it.
    refreshTerminal();
    refreshActions();
    refreshError();
    refreshInfo();
    updateTabOrder();
}

void SoftwareDetailView::updateTabOrder() {
    // Tab follows the page as it is drawn: the buttons row by row, the links, the output.
    QList<QWidget*> order;
    // Widgets that take no focus, such as the busy label, are left out of the chain.
    for (const ActionRow& row : m_actionRows)
        for (QWidget* w : row.shown)
            if (w->focusPolicy() != Qt::NoFocus)
                order.append(w);
    // Rows that refreshInfo has hidden are included too; Tab passes over hidden widgets.
    for (InfoRow* row : std::as_const(m_infoRows))
        order.append(row->findChild<LinkButton*>());
    order.append(m_terminal->outputArea());
    // setTabOrder links two widgets at a time, so the chain A, B, C is made by the calls (A, B)
    // and (B, C). Swapping the calls would not give the same chain.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void SoftwareDetailView::refreshHeader() {
    m_name->setFullText(DisplayText::line(m_software->name()));
    m_description->setFullText(DisplayText::paragraph(m_software->softwareDescription()));
    m_category->setText(displayName(m_software->category()));
    // Read once, so that symbol, text and colour describe the same status.
    const SoftwareStatus s = m_software->status();
    m_statusSymbol->setSymbolName(symbolName(s));
    m_statusSymbol->setColor(Theme::color(color(s)));
    m_status->setText(displayName(s));
    m_status->setStyleSheet(colorCss(Theme::color(color(s))));
}

// Returns the button at a position in a row and creates those still missing: with one button
// present, index 2 makes two more. Buttons are kept in the list and reused by position, so the
// same position always yields the same widget. The row's widget owns them.
QPushButton* SoftwareDetailView::actionButton(int row, int index) {
    ActionRow& r = m_actionRows[row];
    while (r.buttons.size() <= index) {
        auto* b = new QPushButton(r.widget);
        b->setCursor(Qt::PointingHandCursor);
        b->hide();
        // The button's current element decides what a press does.
        connect(b, &QPushButton::clicked, this, [this, b] { press(b->objectName()); });
        r.buttons.append(b);
    }
    return r.buttons[index];
}

// Puts one plan element onto its widget. The object name is set for every kind, because press()
// later uses a button's name to find its element. The casts rely on refreshActions having picked
// the widget by the same kind.
void SoftwareDetailView::applyElement(QWidget* widget, const Plan::Element& e) {
    widget->setObjectName(e.name);
    if (e.kind == Plan::Kind::busyText) {
        static_cast<QLabel*>(widget)->setText(e.text);
        return;
    }
    if (e.kind != Plan::Kind::button)
        return;
    auto* b = static_cast<QPushButton*>(widget);
    const QColor tint = e.tint ? Theme::color(*e.tint) : Theme::accent();
    const bool prominent = e.style == Plan::Style::prominent;
    b->setText(e.text);
    // Joins everything that affects the icon and the style sheet into one key. The symbol "gear"
    // with opaque red and style value 1 gives "gear|#ffff00001". Setting a style sheet makes Qt
    // restyle the widget, so it happens only when the key differs. A new button has no key yet and
    // is dressed on its first pass.
    const QString look =
        e.symbol + QLatin1Char('|') + tint.name(QColor::HexArgb) + QString::number(int(e.style));
    if (b->property("look").toString() != look) {
        b->setProperty("look", look);
        b->setIcon(Symbols::icon(e.symbol, 14, prominent ? QColor(Qt::white) : tint));
        b->setProperty("tint", tint);
        b->setStyleSheet(buttonStyle(e.style, tint));
    }
    // Outside the comparison, because a button can be enabled or disabled while its look stays the
    // same.
    b->setEnabled(e.enabled);
}

bool SoftwareDetailView::actionsHaveFocus() const {
    // The window's focus, also while an alert of the page is in front: it returns there.
    const QWidget* focus = window()->focusWidget();
    return focus && m_actions->isAncestorOf(focus);
}

// Fits both rows to a new plan and then repairs the keyboard focus. Whether the actions had the
// focus is noted first, since disabling or hiding the focused button below makes it lose the
// focus.
void SoftwareDetailView::refreshActions() {
    const bool hadFocus = actionsHaveFocus();
    const Plan plan = Plan::make(Plan::context(*m_software, *m_viewModel));
    const QList<Plan::Element>* rows[2] = {&plan.firstRow, &plan.secondRow};
    QList<QWidget*> tabOrder;
    for (int r = 0; r < 2; ++r) {
        ActionRow& row = m_actionRows[r];
        QList<QWidget*> shown;
        // Counts buttons only, not elements. A row of progress, busy text and button uses the
        // spinner, the label and button 0, and when the first two disappear the remaining button
        // is still button 0, the same widget.
        int buttons = 0;
        for (const Plan::Element& e : *rows[r]) {
            QWidget* w = e.kind == Plan::Kind::progress   ? static_cast<QWidget*>(row.spinner)
                         : e.kind == Plan::Kind::busyText ? static_cast<QWidget*>(row.busyText)
                                                          : actionButton(r, buttons++);
            applyElement(w, e);
            shown.append(w);
        }
        // Compares the widgets, not their contents: a row whose buttons only change text or colour
        // is not laid out again.
        if (shown != row.shown) {
            // Only the order in the row changes: the widgets stay, and with them the focus.
            for (QWidget* w : std::as_const(row.shown))
                row.layout->removeWidget(w);
            // Inserting at 0, 1, 2 and so on puts the widgets in plan order and in front of the
            // trailing stretch.
            for (int i = 0; i < shown.size(); ++i)
                row.layout->insertWidget(i, shown[i]);
            for (QWidget* w : std::as_const(row.shown)) {
                if (!shown.contains(w)) {
                    w->hide();
                    // A hidden button gives up its name, so a search by name cannot find it beside
                    // the widget that now stands for that element.
                    w->setObjectName(QString());
                }
            }
            row.shown = shown;
        }
        for (QWidget* w : shown)
            w->show();
        // A hidden row takes neither height nor the 10 pixel spacing in the column, so an empty
        // row leaves no gap.
        row.widget->setVisible(!shown.isEmpty());
        for (QWidget* w : shown)
            if (w->focusPolicy() != Qt::NoFocus)
                tabOrder.append(w);
    }
    // Reports whether a button took the focus; the fallback at the end of the method runs only
    // when none could.
    auto focusFirstEnabled = [&] {
        for (QWidget* w : std::as_const(tabOrder)) {
            if (w->isEnabled()) {
                w->setFocus(Qt::OtherFocusReason);
                return true;
            }
        }
        return false;
    };
    // Where the focus was parked by the last redraw (an operation disabled every button for
    // a moment, as "安装" gives way to "取消安装"), it goes back to the buttons once one is usable.
    const bool parked = m_focusParked && window()->focusWidget() == m_focusParked;
    // When the user has moved the focus elsewhere since it was parked, `parked` is false and the
    // focus is not pulled back to the buttons.
    m_focusParked = nullptr;
    if (parked) {
        focusFirstEnabled();
        return;
    }
    // The focused button went away or was disabled: keep the keyboard on this page.
    if (hadFocus && !actionsHaveFocus() && !focusFirstEnabled() && m_terminal->isVisibleTo(this)) {
        // Example: pressing the only button starts an operation that disables it. No other button
        // can take the focus, the pane has just been shown, and so its output area receives it.
        // Remembering that widget lets a later redraw tell a parked focus from one the user put
        // there.
        m_terminal->outputArea()->setFocus(Qt::OtherFocusReason);
        m_focusParked = m_terminal->outputArea();
    }
}

// Looks the button up by name in a fresh plan. If its element has gone, is disabled or is no
// longer a button since the last redraw, the press does nothing.
void SoftwareDetailView::press(const QString& buttonName) {
    // The plan is made again at the press, so the upgrade test is asked afresh.
    const Plan plan = Plan::make(Plan::context(*m_software, *m_viewModel));
    const auto e = plan.element(buttonName);
    if (!e || !e->enabled || e->kind != Plan::Kind::button)
        return;
    run(e->command, e->message);
}

// Carries out a plan command in one of three ways: a task on the view model that nobody waits for,
// an alert, or a sheet. Each case returns by itself. As there is no default, a compiler with
// switch warnings turned on points out a command that was added without a case.
void SoftwareDetailView::run(SoftwareActionPlan::Command command, const QString& message) {
    using C = SoftwareActionPlan::Command;
    SoftwareListViewModel& vm = *m_viewModel;
    const AISoftwarePtr s = m_software;
    switch (command) {
    case C::none:
        return;
    case C::install:
        return fireAndForget(vm.install(s));
    case C::cancelInstall:
        return fireAndForget(vm.cancelInstall(s));
    case C::start:
        return fireAndForget(vm.start(s));
    case C::stop:
        return fireAndForget(vm.stop(s));
    case C::upgrade:
        return fireAndForget(vm.upgrade(s));
    case C::configure:
        return fireAndForget(vm.configure(s));
    case C::openChat:
        return fireAndForget(vm.openChat(s));
    case C::openHermesChat:
        return fireAndForget(vm.openHermesChat(s));
    case C::showReinstallAlert:
        return showAlert(Alert::reinstall);
    case C::showReconfigureAlert:
        return showAlert(Alert::reconfigure);
    case C::showReconnectWeChatAlert:
        return showAlert(Alert::reconnectWeChat);
    case C::showWeChatConnect:
        return presentSheet(Sheet::weChatConnect);
    case C::showReconnectQQAlert:
        return showAlert(Alert::reconnectQQ);
    case C::showQQBotConnect:
        return presentSheet(Sheet::qqBotConnect);
    case C::showDisableApprovalsAlert:
        return showAlert(Alert::disableApprovals);
    case C::showNoUpgradeAlert:
        return showAlert(Alert::noUpgrade);
    case C::showUninstallAlert:
        return showAlert(Alert::uninstall);
    case C::hermesMessage:
        // Stored before the call, because showAlert reads this member when it builds the text.
        m_hermesNotSupportedMessage = message;
        return showAlert(Alert::hermesNotSupported);
    }
}

// Allows one open box per alert kind: m_alerts holds it while it is open, and a second request for
// the same kind is ignored. Boxes of different kinds do not block each other.
void SoftwareDetailView::showAlert(Alert alert) {
    if (m_alerts.value(alert))
        return;
    const SoftwareDetailContent::AlertContent alertContent =
        SoftwareDetailContent::alert(alert, *m_software, m_hermesNotSupportedMessage);
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("softwareAlert"));
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(alertContent.title);
    box->setText(alertContent.title);
    box->setInformativeText(alertContent.message);
    // Text with tags in it appears as written and is not drawn as rich text.
    box->setTextFormat(Qt::PlainText);
    for (const SoftwareDetailContent::AlertButton& b : alertContent.buttons) {
        const QMessageBox::ButtonRole role =
            b.role == SoftwareDetailContent::ButtonRole::cancel        ? QMessageBox::RejectRole
            : b.role == SoftwareDetailContent::ButtonRole::destructive ? QMessageBox::DestructiveRole
                                                                       : QMessageBox::AcceptRole;
        QPushButton* button = box->addButton(b.text, role);
        if (b.role == SoftwareDetailContent::ButtonRole::destructive)
            button->setStyleSheet(colorCss(Theme::red()));
        // Copied by value: `b` refers into alertContent, a local that no longer exists when the
        // click arrives.
        const SoftwareDetailContent::AlertAction action = b.action;
        connect(button, &QPushButton::clicked, this, [this, action] {
            using A = SoftwareDetailContent::AlertAction;
            // The message box closes itself on a click, so `none` has nothing to do. The sheet
            // actions go through the same presentSheet as the direct commands.
            switch (action) {
            case A::none:
                break;
            case A::uninstall:
                fireAndForget(m_viewModel->uninstall(m_software));
                break;
            case A::showQQBotConnect:
                presentSheet(Sheet::qqBotConnect);
                break;
            case A::showWeChatConnect:
                presentSheet(Sheet::weChatConnect);
                break;
            case A::disableApprovals:
                fireAndForget(m_viewModel->disableApprovals());
                break;
            }
        });
    }
    AlertBox::makeCancelDefault(box);
    AlertBox::keepLinesWhole(box);
    m_alerts.insert(alert, box);
    // finished arrives however the box closes, so the entry cannot outlast it and block the next
    // alert of this kind. The comparison leaves a newer box under the same key alone. deleteLater
    // is needed because the box is still emitting the signal.
    connect(box, &QMessageBox::finished, this, [this, alert, box] {
        if (m_alerts.value(alert) == box)
            m_alerts.remove(alert);
        box->deleteLater();
    });
    // Returns at once; the box lives on through its parent and m_alerts until finished arrives.
    box->open();
}

void SoftwareDetailView::presentSheet(Sheet sheet) {
    const SoftwareCatalogEntry& entry = m_software->entry();
    const QString command =
        sheet == Sheet::qqBotConnect ? entry.qqbotInstallCommand : entry.weixinInstallCommand;
    // Emitted before the dialog is built, so a listener hears the sheet and its command first.
    emit sheetRequested(sheet, command);
    // Both branches of the conditional need a common type; casting one to QDialog* is enough, as
    // the other then converts.
    QDialog* dialog = sheet == Sheet::qqBotConnect
                          ? static_cast<QDialog*>(new QQBotConnectView(command, this))
                          : new WeChatConnectView(command, this);
    // The dialog deletes itself on closing, so the page keeps no pointer to it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // However the sheet closed, re-read what it may have changed.
    const std::weak_ptr<SoftwareListViewModel> weakVm = m_viewModel;
    connect(dialog, &QDialog::finished, this, [weakVm, sheet] {
        const auto vm = weakVm.lock();
        if (!vm)
            return;
        // The QQ check is a plain call, while the WeChat check returns a task that has to be
        // started.
        if (sheet == Sheet::qqBotConnect)
            vm->checkQQBotConnection();
        else
            fireAndForget(vm->checkWeChatConnection());
    });
    dialog->open();
}

// No error hides the banner and also clears the text, so an old message does not stay behind in
// the hidden label.
void SoftwareDetailView::refreshError() {
    const std::optional<QString> error = m_viewModel->errorMessage();
    m_errorBanner->setVisible(error.has_value());
    m_errorText->setText(DisplayText::paragraph(error.value_or(QString())));
}

// Reuses the cells by position. Missing ones are appended and surplus ones are hidden instead of
// deleted, so a list that shrinks and grows again gets the same widgets back.
void SoftwareDetailView::refreshInfo() {
    const QList<SoftwareDetailContent::InfoCell> cells = SoftwareDetailContent::infoCells(*m_software);
    for (int i = 0; i < cells.size(); ++i) {
        // Testing for equality is enough: a missing row is appended on its own turn, so `i` never
        // runs past the size of the list.
        if (i == m_infoRows.size()) {
            auto* row =
                new InfoRow(cells[i].label, cells[i].value, cells[i].isLink, m_infoGrid->parentWidget());
            // Fills the two columns from left to right: index 4 goes to row 2, column 0, and index
            // 5 to row 2, column 1.
            m_infoGrid->addWidget(row, i / 2, i % 2, Qt::AlignLeft | Qt::AlignTop);
            m_infoRows.append(row);
        } else {
            m_infoRows[i]->setCell(cells[i].label, cells[i].value, cells[i].isLink);
        }
        m_infoRows[i]->show();
    }
    for (qsizetype i = cells.size(); i < m_infoRows.size(); ++i)
        m_infoRows[i]->hide();
}

void SoftwareDetailView::refreshTerminal() {
    // A running operation shows the pane even before it has printed anything; afterwards the
    // output keeps it in view.
    const bool shown = !m_viewModel->terminalOutput().isEmpty() || m_viewModel->isOperating();
    // A pane that comes into view shows the output at once, not an earlier one for a frame.
    if (shown && !m_terminal->isVisibleTo(this))
        m_terminal->setOutput(m_viewModel->terminalOutput(), m_viewModel->terminalOutputDropped());
    else if (shown)
        m_terminal->outputChanged();
    // Comes last: the test above needs the old visibility to recognise a pane that is just coming
    // into view, and its text is then already in place when it appears.
    m_terminal->setVisible(shown);
}

} // namespace kavoro
