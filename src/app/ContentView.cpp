/*
 * Lays out a sidebar beside a detail area once, in the constructor; after that a selection
 * replaces just the page in the detail area. A checked row leads to select(), which records the
 * item, brings the rows in line and has showPage() swap in what makePage() builds. The update
 * button runs apart from this: checkForUpdates() starts a coroutine that awaits the service and
 * ends in a sheet or an alert. The alert and the password sheet are held in QPointers, which empty
 * themselves on deletion and so tell whether one is still open.
 */
#include "app/ContentView.h"

#include "app/SidebarRow.h"
#include "platform/Bundle.h"
#include "services/AuthService.h"
#include "services/UpdateCheckService.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "utilities/FireAndForget.h"
#include "views/UpdatePromptView.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/AlertBox.h"
#include "views/components/Divider.h"
#include "views/components/ElidingLabel.h"
#include "views/components/EmptyPlaceholder.h"
#include "views/components/SymbolLabel.h"
#include "views/dashboard/DashboardView.h"
#include "views/software/SoftwareListView.h"
#include "views/token/ChangePasswordView.h"
#include "views/token/TokenOverviewView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavoro {

namespace {

using Style = Theme::TextStyle;

QString colorCss(const QColor& color) {
    return QStringLiteral("color: %1;").arg(Theme::css(color));
}

} // namespace

ContentView::ContentView(AuthService& authService, const Bundle& bundle, QWidget* parent,
                         UpdateCheckService* updater)
    : ContentView(authService, bundle, Pages{}, parent, updater) {}

// Both services are kept by reference, so they must outlive the view. The order of the body
// matters: showPage() needs the page factories and m_detailLayout, and updateDisplayName() needs
// the label and button that makeSidebar() creates.
ContentView::ContentView(AuthService& authService, const Bundle& bundle, Pages pages, QWidget* parent,
                         UpdateCheckService* updater)
    : QWidget(parent), m_authService(authService), m_pages(std::move(pages)),
      m_updater(updater ? *updater : UpdateCheckService::shared()) {
    // Calling an empty std::function throws, so the gaps are filled before showPage() makes the
    // first page.
    if (!m_pages.dashboard)
        m_pages.dashboard = [] { return new DashboardView; };
    if (!m_pages.changePassword)
        m_pages.changePassword = [](QWidget* parent) { return new ChangePasswordView(parent); };
    setObjectName(QStringLiteral("contentView"));

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(1);
    splitter->setStyleSheet(
        QStringLiteral("QSplitter::handle { background: %1; }").arg(Theme::css(Theme::separator())));
    QWidget* sidebar = makeSidebar(bundle);
    splitter->addWidget(sidebar);

    m_detailArea = new QWidget(splitter);
    m_detailArea->setObjectName(QStringLiteral("detailArea"));
    // A plain child widget does not paint its palette's Window colour by itself; without this the
    // colour set below would not show.
    m_detailArea->setAutoFillBackground(true);
    QPalette detailPalette = m_detailArea->palette();
    detailPalette.setColor(QPalette::Window, Theme::controlBackground());
    m_detailArea->setPalette(detailPalette);
    m_detailLayout = new QVBoxLayout(m_detailArea);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    splitter->addWidget(m_detailArea);
    // Stretch 0 beside 1: width gained when the window grows goes to the detail area, and the
    // sidebar keeps its own.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({210, 10000});

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    connect(&m_authService, &AuthService::displayNameChanged, this, &ContentView::updateDisplayName);
    // The signal reports later changes; this call fills in the name known now.
    updateDisplayName();
    showPage();
}

// Returns the sidebar without a parent; the splitter takes ownership when it is added. m_rows is
// filled in the order of allNavigationItems(), and select() relies on the two matching index by
// index.
QWidget* ContentView::makeSidebar(const Bundle& bundle) {
    auto* sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setMinimumWidth(190);
    sidebar->setMaximumWidth(260);

    auto* rows = new QVBoxLayout;
    rows->setSpacing(2);
    rows->setContentsMargins(8, 8, 8, 0);
    for (NavigationItem item : allNavigationItems()) {
        auto* row = new SidebarRow(navigationIcon(item), navigationTitle(item), sidebar);
        row->setObjectName(QStringLiteral("sidebarRow_%1").arg(int(item)));
        // Set before the connection below, so building the sidebar does not run select().
        row->setChecked(m_selectedItem == item);
        // Every way of checking a row shows its page: a click, Space, an assistive "Toggle".
        connect(row, &SidebarRow::toggled, this, [this, item](bool checked) {
            // select() unchecks the old row while it works. Were that passed on too, going from
            // dashboard to software would call select(dashboard) midway and undo the choice.
            if (checked)
                select(item);
        });
        rows->addWidget(row);
        m_rows.append(row);
    }

    auto* divider = new Divider(Qt::Horizontal, sidebar);

    auto* versionRow = new QHBoxLayout;
    versionRow->setContentsMargins(16, 4, 16, 0);
    auto* version = new QLabel(versionText(bundle), sidebar);
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setTextFormat(Qt::PlainText);
    version->setFont(Theme::font(Style::caption2));
    version->setStyleSheet(colorCss(Theme::secondaryLabel()));
    versionRow->addWidget(version);
    versionRow->addStretch();
    auto* update = new QToolButton(sidebar);
    update->setObjectName(QStringLiteral("updateButton"));
    update->setAutoRaise(true);
    update->setText(Symbols::glyph(QStringLiteral("arrow.triangle.2.circlepath")));
    update->setFont(Symbols::font(Theme::points(Style::caption) + 3));
    update->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border-radius: 4px; %1 }"
                                         "QToolButton:disabled { %2 }")
                              .arg(colorCss(Theme::secondaryLabel()), colorCss(Theme::tertiaryLabel())) +
                          Theme::focusRingCss(QStringLiteral("QToolButton")));
    update->setToolTip(QStringLiteral("检查更新"));
    update->setAccessibleName(QStringLiteral("检查更新"));
    connect(update, &QToolButton::clicked, this, &ContentView::checkForUpdates);
    // The spinner takes the glyph's place while the check runs; the button keeps its size.
    update->setFixedSize(update->sizeHint());
    m_updateButton = update;
    // setFixedSize() has already resized the button, so its height is final before any layout
    // runs. A button 24 high gives int(16.8) = 16, placed (24 - 16) / 2 = 4 from the top.
    const int spinnerSize = std::max(8, int(update->height() * 0.7));
    m_updateSpinner = new ActivityIndicator(spinnerSize, Theme::secondaryLabel(), update);
    m_updateSpinner->setGeometry((update->width() - spinnerSize) / 2, (update->height() - spinnerSize) / 2,
                                 spinnerSize, spinnerSize);
    m_updateSpinner->hide();
    versionRow->addWidget(update);

    auto* layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(rows);
    layout->addStretch();
    layout->addWidget(divider);
    layout->addLayout(versionRow);
    layout->addWidget(makeUserMenuButton(sidebar));
    return sidebar;
}

QWidget* ContentView::makeUserMenuButton(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("userMenuButton"));
    m_userMenuButton = button;
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; text-align: left; border-radius: 6px; }") +
        Theme::focusRingCss(QStringLiteral("QPushButton")));
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(16, 10, 16, 10);
    auto* person = new SymbolLabel(QStringLiteral("person.circle.fill"), 20, Theme::blue(), button);
    auto* name = new ElidingLabel(1, button);
    name->setObjectName(QStringLiteral("displayNameLabel"));
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    name->setFont(Theme::font(Style::caption));
    // Ignored sideways: a long name is cut to the space left between the two symbols instead of
    // widening the sidebar.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_displayNameLabel = name;
    auto* chevron = new SymbolLabel(QStringLiteral("chevron.up.chevron.down"),
                                    Theme::points(Style::caption2) + 4, Theme::tertiaryLabel(), button);
    // The labels lie on top of the button and would catch the mouse; this lets clicks and hovering
    // reach the button itself.
    for (QWidget* w : std::initializer_list<QWidget*>{person, name, chevron})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(person);
    layout->addWidget(name, 1);
    layout->addWidget(chevron);
    // A push button takes its size hint from its own text and icon, not from a layout inside it,
    // so the height the labels need is set by hand.
    button->setMinimumHeight(layout->sizeHint().height());

    m_userMenu = new QMenu(button);
    m_userMenu->setObjectName(QStringLiteral("userMenu"));
    QAction* password = m_userMenu->addAction(
        Symbols::icon(QStringLiteral("key.fill"), 16, Theme::primaryLabel()), QStringLiteral("修改密码"));
    password->setObjectName(QStringLiteral("changePasswordAction"));
    connect(password, &QAction::triggered, this, &ContentView::showChangePassword);
    m_userMenu->addSeparator();
    QAction* logout = m_userMenu->addAction(
        Symbols::icon(QStringLiteral("rectangle.portrait.and.arrow.right"), 16, Theme::red()),
        QStringLiteral("退出登录"));
    logout->setObjectName(QStringLiteral("logoutAction"));
    connect(logout, &QAction::triggered, this, [this] { m_authService.logout(); });

    connect(button, &QPushButton::clicked, this, [this, button] {
        const QSize size = m_userMenu->sizeHint();
        // Opens upwards, since the button sits at the bottom of the sidebar: a menu 70 high starts
        // 70 above the button's top edge and ends there. popup() returns at once.
        m_userMenu->popup(button->mapToGlobal(QPoint(8, -size.height())));
    });
    return button;
}

void ContentView::checkForUpdates() {
    if (m_isCheckingUpdate)
        return;
    setCheckingUpdate(true);
    // The view and the updater go in as parameters, which are copied into the coroutine's frame.
    // Captures would die with this temporary lambda while the check is still suspended.
    fireAndForget([](QPointer<ContentView> self, UpdateCheckService* updater) -> QCoro::Task<void> {
        const std::optional<AppVersionInfo> found = co_await updater->checkForUpdates();
        // The view can be deleted during the wait, so this test comes before anything touches it.
        if (!self)
            co_return;
        // Before either dialog opens, so the button is usable again while one is showing.
        self->setCheckingUpdate(false);
        // A failed check also finds nothing: the service reports every failure as no offer.
        if (!found) {
            self->showNoUpdateAlert();
            co_return;
        }
        UpdatePromptView* sheet = UpdatePromptView::present(*found, *updater, self);
        // With no sheet there is no finished signal to clear m_availableUpdate, so it must not be
        // set.
        if (!sheet)
            co_return;
        self->m_availableUpdate = *found;
        connect(sheet, &QDialog::finished, self, [self] {
            if (self)
                self->m_availableUpdate.reset();
        });
    }(QPointer<ContentView>(this), &m_updater));
}

// Flag, button and spinner change together here, so isCheckingUpdate() agrees with what is shown.
// The glyph is blanked because the spinner lies on top of it.
void ContentView::setCheckingUpdate(bool checking) {
    m_isCheckingUpdate = checking;
    m_updateButton->setEnabled(!checking);
    m_updateButton->setText(checking ? QString()
                                     : Symbols::glyph(QStringLiteral("arrow.triangle.2.circlepath")));
    m_updateSpinner->setVisible(checking);
}

void ContentView::showNoUpdateAlert() {
    if (m_noUpdateAlert)
        return;
    auto* alert = new QMessageBox(QMessageBox::Information, QStringLiteral("已是最新版本"),
                                  QStringLiteral("已是最新版本"), QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("noUpdateAlert"));
    alert->setInformativeText(QStringLiteral("当前没有可用的更新。"));
    AlertBox::keepLinesWhole(alert);
    // As the box's sole button it also answers Escape.
    alert->setDefaultButton(alert->addButton(QStringLiteral("确定"), QMessageBox::AcceptRole));
    alert->setWindowModality(Qt::ApplicationModal);
    // Deletion on close empties m_noUpdateAlert, which lets a later check show the alert again.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    m_noUpdateAlert = alert;
    alert->show();
}

void ContentView::updateDisplayName() {
    const QString name = m_authService.displayName();
    // An empty name is shown as "用户", so the button is never blank and reads "用户菜单：用户" to a screen
    // reader.
    const QString shown = name.isEmpty() ? QStringLiteral("用户") : name;
    m_displayNameLabel->setFullText(shown);
    // What the button shows and what it opens: "修改密码" and "退出登录" are behind it.
    m_userMenuButton->setAccessibleName(QStringLiteral("用户菜单：") + shown);
}

QString ContentView::versionText(const Bundle& bundle) {
    const QVariant version = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString"));
    // Only a string counts: "2.3.1" gives "v2.3.1", while a missing entry or a value of another
    // type gives "v1.0".
    const bool isText = version.typeId() == QMetaType::QString;
    return QStringLiteral("v") + (isText ? version.toString() : QStringLiteral("1.0"));
}

void ContentView::select(NavigationItem item) {
    // Choosing the current item keeps its page and what was entered there. It also ends the
    // recursion when setChecked() below reports the new row as checked and calls back in.
    if (m_selectedItem == item)
        return;
    // Must be set before the rows change, or the call back from the new row would not be
    // recognised as already handled.
    m_selectedItem = item;
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setChecked(allNavigationItems()[i] == item);
    showPage();
}

void ContentView::showChangePassword() {
    if (m_changePasswordSheet)
        return;
    // A supplied factory must return a dialog, never null: it is used without a test.
    QDialog* sheet = m_pages.changePassword(this);
    sheet->setWindowModality(Qt::WindowModal);
    // Each opening starts from empty fields.
    connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    // Stays set until the closed sheet is really deleted, and then empties by itself, so the menu
    // entry can open a new one.
    m_changePasswordSheet = sheet;
    sheet->open();
}

// An empty optional equals none of the items and falls through to the placeholder. The built-in
// pages are made without a parent; showPage() gives them one.
QWidget* ContentView::makePage(std::optional<NavigationItem> item) {
    if (item == NavigationItem::dashboard)
        return m_pages.dashboard();
    if (item == NavigationItem::software)
        return new SoftwareListView;
    if (item == NavigationItem::token)
        return new TokenOverviewView;
    // No entry selected.
    auto* page = new EmptyPlaceholder(QStringLiteral("Kavoro"), QStringLiteral("cpu"),
                                      QStringLiteral("选择左侧菜单开始使用"));
    page->setObjectName(QStringLiteral("noSelectionPlaceholder"));
    return page;
}

void ContentView::showPage() {
    if (m_page) {
        // Hidden first, because deletion waits for the event loop and the old page would share the
        // layout with the new one until then. Deleting later also lets a page finish a call of its
        // own that led here.
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = makePage(m_selectedItem);
    // Adding the page to the layout makes it a child of m_detailArea, which then owns it.
    m_detailLayout->addWidget(m_page);
    m_page->show();
}

} // namespace kavoro
