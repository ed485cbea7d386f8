/*
 * Hosts the token page: a balance card, a row of tab buttons and the content of the selected tab,
 * all in one scroll area. The view model holds the selection. A click only sets it there, and the
 * model's signal then leads to showSelectedTab, which updates the buttons and swaps the content
 * widget. The purchase and history tabs share this view model, while the proxy tab works from its
 * own content object and the endpoint.
 */
#include "views/token/TokenOverviewView.h"

#include "ui/Theme.h"
#include "utilities/BuildSettings.h"
#include "utilities/OnTask.h"
#include "views/token/TokenBalanceCard.h"
#include "views/token/TokenProxyView.h"
#include "views/token/TokenPurchaseView.h"
#include "views/token/TransactionHistoryView.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kavoro {

TokenOverviewView::TokenOverviewView(QWidget* parent)
    : TokenOverviewView(std::make_shared<TokenViewModel>(), TokenProxyContent(),
                        BuildSettings::current().modelGatewayURL(), parent) {}

TokenOverviewView::TokenOverviewView(std::shared_ptr<TokenViewModel> viewModel, KeychainService& keychain,
                                     QString apiEndpoint, QWidget* parent)
    : TokenOverviewView(std::move(viewModel), TokenProxyContent(keychain), std::move(apiEndpoint), parent) {}

// The other constructors end here. The view model must not be null, as it is used without a check
// here and in the destructor.
TokenOverviewView::TokenOverviewView(std::shared_ptr<TokenViewModel> viewModel,
                                     TokenProxyContent proxyContent, QString apiEndpoint, QWidget* parent)
    : QWidget(parent), m_viewModel(std::move(viewModel)), m_proxyContent(proxyContent),
      m_apiEndpoint(std::move(apiEndpoint)) {
    setObjectName(QStringLiteral("tokenOverviewView"));
    setWindowTitle(QStringLiteral("Token 管理"));
    setAccessibleName(QStringLiteral("Token 管理"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("tokenScroll"));
    scroll->setAccessibleName(QStringLiteral("Token 管理"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content widget follow the width of the viewport instead of staying at its size
    // hint.
    scroll->setWidgetResizable(true);
    // The page's controls take the keyboard focus; the scroll area follows it to them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll);

    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(20);

    m_balanceCard = new TokenBalanceCard(content);
    stack->addWidget(m_balanceCard);

    auto* picker = new QWidget(content);
    picker->setObjectName(QStringLiteral("tabPicker"));
    picker->setAccessibleName(QStringLiteral("Token 管理标签"));
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(8, 0, 8, 0);
    segments->setSpacing(0);
    m_tabGroup = new QButtonGroup(this);
    m_tabGroup->setExclusive(true);
    const QList<TokenViewModel::TokenTab> tabs = TokenViewModel::allTabs();
    for (int i = 0; i < tabs.size(); ++i) {
        auto* button = new QPushButton(TokenViewModel::title(tabs[i]), picker);
        // The style sheet below rounds the outer corners of tab_0 and tab_2 by these names, so it
        // has to change if the number of tabs does.
        button->setObjectName(QStringLiteral("tab_%1").arg(i));
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The button's id is its index in tabs, which the click handler uses to find the tab
        // again.
        m_tabGroup->addButton(button, i);
        segments->addWidget(button);
        m_tabButtons.append(button);
    }
    // Segments: the selected one filled; keyboard focus keeps a visible outline.
    picker->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; padding: 5px 12px; }"
                       "QPushButton:checked { background: %4; color: white; border-color: %4; }"
                       "QPushButton:focus { border: 2px solid %5; }"
                       "#tab_0 { border-top-left-radius: 6px; border-bottom-left-radius: 6px; }"
                       "#tab_2 { border-top-right-radius: 6px; border-bottom-right-radius: 6px; }")
            .arg(Theme::css(Theme::controlBackground()), Theme::css(Theme::primaryLabel()),
                 Theme::css(Theme::separator()), Theme::css(Theme::blue()),
                 Theme::css(Theme::blue().darker(180))));
    stack->addWidget(picker);

    m_tabArea = new QVBoxLayout;
    m_tabArea->setContentsMargins(0, 0, 0, 0);
    stack->addLayout(m_tabArea);
    stack->addStretch(1);
    // The scroll area takes ownership of the content widget, which was created without a parent.
    scroll->setWidget(content);

    TokenViewModel* vm = m_viewModel.get();
    // idClicked reports the user's clicks but not setChecked, so refreshPicker can update the
    // buttons without setting the tab again.
    connect(m_tabGroup, &QButtonGroup::idClicked, this,
            [vm, tabs](int id) { vm->setSelectedTab(tabs.at(id)); });
    connect(vm, &TokenViewModel::selectedTabChanged, this, &TokenOverviewView::showSelectedTab);
    connect(vm, &TokenViewModel::balanceChanged, this,
            [this] { m_balanceCard->setBalance(m_viewModel->balance()); });
    // The signals report later changes only, so the current balance and tab are read once here.
    m_balanceCard->setBalance(vm->balance());
    showSelectedTab();

    // The task holds the model weakly until it starts. From then on the locked pointer keeps the
    // model alive until loadData ends, even if the page goes first.
    const std::weak_ptr<TokenViewModel> weak = m_viewModel;
    onTask(this, [weak]() -> QCoro::Task<> {
        if (const auto model = weak.lock())
            co_await model->loadData();
    });
}

TokenOverviewView::~TokenOverviewView() {
    // Nobody can answer a payment sheet once the page is gone.
    m_viewModel->stopPolling();
}

void TokenOverviewView::refreshPicker() {
    const int index = int(TokenViewModel::allTabs().indexOf(m_viewModel->selectedTab()));
    // An exclusive group refuses to uncheck its checked button, but checking another one releases
    // it, so the order of this loop does not matter.
    for (int i = 0; i < m_tabButtons.size(); ++i)
        m_tabButtons[i]->setChecked(i == index);
}

void TokenOverviewView::showSelectedTab() {
    // Done before the early return, so the buttons match the model even when the content stays.
    refreshPicker();
    const TokenViewModel::TokenTab tab = m_viewModel->selectedTab();
    // The same tab again keeps its widget, and with it whatever state the user left there.
    if (m_shownTab == tab)
        return;
    m_shownTab = tab;
    // The tab shown before goes with its own state; the new one starts afresh.
    if (m_tabContent) {
        // Deletion waits for the event loop, so the old widget is hidden now to keep it from
        // sharing the space with the new one. Waiting also matters if the change was set off from
        // inside that widget.
        m_tabContent->hide();
        m_tabContent->deleteLater();
    }
    switch (tab) {
    case TokenViewModel::TokenTab::purchase:
        m_tabContent = new TokenPurchaseView(m_viewModel);
        break;
    case TokenViewModel::TokenTab::history:
        m_tabContent = new TransactionHistoryView(m_viewModel);
        break;
    case TokenViewModel::TokenTab::proxy:
        m_tabContent = new TokenProxyView(m_proxyContent, m_apiEndpoint);
        break;
    }
    // The new widget has no parent until this call gives it one. Showing it earlier would open it
    // as a separate window.
    m_tabArea->addWidget(m_tabContent);
    m_tabContent->show();
}

} // namespace kavoro
