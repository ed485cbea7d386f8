#pragma once

#include "viewmodels/TokenProxyContent.h"
#include "viewmodels/TokenViewModel.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QPushButton;
class QVBoxLayout;

namespace kavoro {

class KeychainService;
class TokenBalanceCard;

// The token page: the balance card, the tab picker and the selected tab (purchase, history,
// API access). It owns the page's controller and loads it each time the page is shown.
class TokenOverviewView : public QWidget {
    Q_OBJECT

public:
    explicit TokenOverviewView(QWidget* parent = nullptr);
    // For tests: the controller, and what the API access tab is built with.
    TokenOverviewView(std::shared_ptr<TokenViewModel> viewModel, KeychainService& keychain,
                      QString apiEndpoint, QWidget* parent = nullptr);
    ~TokenOverviewView() override;

    std::shared_ptr<TokenViewModel> viewModel() const { return m_viewModel; }
    TokenBalanceCard* balanceCard() const { return m_balanceCard; }
    QList<QPushButton*> tabButtons() const { return m_tabButtons; }
    // The content of the selected tab.
    QWidget* tabContent() const { return m_tabContent; }

private:
    TokenOverviewView(std::shared_ptr<TokenViewModel> viewModel, TokenProxyContent proxyContent,
                      QString apiEndpoint, QWidget* parent);

    void showSelectedTab();
    void refreshPicker();

    std::shared_ptr<TokenViewModel> m_viewModel;
    const TokenProxyContent m_proxyContent;
    const QString m_apiEndpoint;
    TokenBalanceCard* m_balanceCard;
    QButtonGroup* m_tabGroup;
    QList<QPushButton*> m_tabButtons;
    QVBoxLayout* m_tabArea;
    QPointer<QWidget> m_tabContent;
    std::optional<TokenViewModel::TokenTab> m_shownTab;
};

} // namespace kavoro
