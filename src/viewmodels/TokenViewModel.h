#pragma once

#include "models/TokenBalance.h"
#include "models/TokenPackage.h"
#include "models/TokenTransaction.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

namespace kavoro {

class TokenAPIService;
struct TransactionResponse;

// How often the payment check asks, and for how long.
struct TokenPaymentTiming {
    std::chrono::milliseconds pollInterval = std::chrono::seconds(2);
    std::chrono::milliseconds pollLimit = std::chrono::seconds(300);
};

// The token page's controller: balance, packages, ledger, the selected tab, the purchase and
// the payment check (a status request every poll interval until the order is paid, the time
// limit has passed or the check is stopped).
//
// Main thread only. Create it with std::make_shared: a running load or check then keeps it
// alive to its end; one created otherwise may be deleted at any time, and replies that come
// later are dropped.
class TokenViewModel : public QObject, public std::enable_shared_from_this<TokenViewModel> {
    Q_OBJECT
public:
    enum class TokenTab { purchase, history, proxy };
    static QList<TokenTab> allTabs();
    // "购买套餐", "消费记录", "API 接入".
    static QString title(TokenTab tab);

    using Timing = TokenPaymentTiming;

    explicit TokenViewModel(QObject* parent = nullptr);
    explicit TokenViewModel(TokenAPIService& api, Timing timing = {}, QObject* parent = nullptr);
    ~TokenViewModel() override;

    // Published state. `balance` is one object for the controller's life, updated in place;
    // balanceChanged fires after every update.
    TokenBalancePtr balance() const { return m_balance; }
    QList<TokenPackage> packages() const { return m_packages; }
    QList<TokenTransactionPtr> transactions() const { return m_transactions; }
    bool isLoading() const { return m_isLoading; }
    bool isPurchasing() const { return m_isPurchasing; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    std::optional<QString> successMessage() const { return m_successMessage; }
    TokenTab selectedTab() const { return m_selectedTab; }
    void setSelectedTab(TokenTab tab);
    bool showPaymentSheet() const { return m_showPaymentSheet; }
    // The sheet writes false when it is closed.
    void setShowPaymentSheet(bool show);
    QString paymentQRUrl() const { return m_paymentQRUrl; }
    QString paymentOrderNo() const { return m_paymentOrderNo; }
    double paymentAmount() const { return m_paymentAmount; }
    QString paymentPackageName() const { return m_paymentPackageName; }
    bool isPolling() const { return m_isPolling; }

    // Balance, packages (the built-in table when they cannot be loaded) and ledger, in turn.
    // Failures are not reported.
    QCoro::Task<void> loadData();
    QCoro::Task<void> loadBalance();
    QCoro::Task<void> loadTransactions();
    // Creates an order for the package, opens the payment sheet and starts the check; a
    // failure ends in errorMessage.
    QCoro::Task<void> purchase(TokenPackage package);
    // Starts the check of paymentOrderNo, replacing any running one, and returns at once.
    void pollPaymentStatus();
    // Ends the check; it then writes nothing more.
    void stopPolling();

    // The ledger entry shown for a reply entry: an unknown kind counts as consume, a time that
    // does not read as "yyyy-MM-dd HH:mm:ss" (UTC) as `now`.
    static TokenTransactionPtr makeTransaction(const TransactionResponse& entry, const QDateTime& now);

signals:
    void balanceChanged();
    void packagesChanged();
    void transactionsChanged();
    void isLoadingChanged();
    void isPurchasingChanged();
    void errorMessageChanged();
    void successMessageChanged();
    void selectedTabChanged();
    void showPaymentSheetChanged();
    // Any of the four payment fields.
    void paymentChanged();
    void isPollingChanged();
    // The order's payment has arrived (once per paid order, after the sheet was told to close).
    void paymentConfirmed();

private:
    enum class CheckEnding { paid, timedOut };

    struct Check {
        quint64 id = 0;
        std::stop_source stop;
    };

    std::shared_ptr<TokenViewModel> keepAlive();
    QCoro::Task<void> runPaymentCheck(quint64 id, std::stop_token stop);
    QCoro::Task<bool> askIfPaid(std::stop_token stop, std::chrono::milliseconds limit);
    void endPaymentCheck(quint64 id, CheckEnding ending);
    QCoro::Task<void> reloadAfterPayment();

    void setLoading(bool value);
    void setPurchasing(bool value);
    void setErrorMessage(std::optional<QString> message);
    void setSuccessMessage(std::optional<QString> message);
    void setPolling(bool value);

    TokenAPIService& m_api;
    Timing m_timing;

    TokenBalancePtr m_balance;
    QList<TokenPackage> m_packages;
    QList<TokenTransactionPtr> m_transactions;
    bool m_isLoading = false;
    bool m_isPurchasing = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_successMessage;
    TokenTab m_selectedTab = TokenTab::purchase;
    bool m_showPaymentSheet = false;
    QString m_paymentQRUrl;
    QString m_paymentOrderNo;
    double m_paymentAmount = 0;
    QString m_paymentPackageName;
    bool m_isPolling = false;

    std::optional<Check> m_pollingTask;
    quint64 m_lastCheckId = 0;
};

} // namespace kavoro
