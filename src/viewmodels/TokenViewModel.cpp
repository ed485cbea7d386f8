/*
 * Drives the token page with coroutines that call the API service and publish their results
 * through setters and change signals. A purchase stores the order in the payment fields, opens the
 * sheet and starts a payment check; the check alternates between waiting and asking until it ends
 * through endPaymentCheck, which on success also starts a reload of balance and ledger. At most
 * one check is current: m_pollingTask holds its id and stop source, and starting another stops the
 * one before. Since the object may be deleted during a co_await, a coroutine tests its QPointer
 * before it touches members again.
 */
#include "viewmodels/TokenViewModel.h"

#include "services/APIError.h"
#include "services/FailureText.h"
#include "services/TokenAPIService.h"
#include "utilities/FireAndForget.h"
#include "utilities/StoppableSleep.h"

#include <QDate>
#include <QElapsedTimer>
#include <QPointer>
#include <QTime>
#include <QTimer>

namespace kavoro {

namespace {

const QString orderFailurePrefix = QStringLiteral("创建订单失败: ");

// "yyyy-MM-dd HH:mm:ss" read as UTC; the parts are read apart so no local-time gap can move them.
QDateTime parseServiceTime(const QString& text) {
    // The length and the space at index 10 fix the layout, so "2024-05-01T10:00:00" is refused. An
    // invalid QDateTime tells makeTransaction to use its fallback time.
    if (text.size() != 19 || text.at(10) != QLatin1Char(' '))
        return {};
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

QList<TokenViewModel::TokenTab> TokenViewModel::allTabs() {
    return {TokenTab::purchase, TokenTab::history, TokenTab::proxy};
}

QString TokenViewModel::title(TokenTab tab) {
    switch (tab) {
    case TokenTab::purchase:
        return QStringLiteral("购买套餐");
    case TokenTab::history:
        return QStringLiteral("消费记录");
    case TokenTab::proxy:
        return QStringLiteral("API 接入");
    }
    return {};
}

TokenViewModel::TokenViewModel(QObject* parent) : TokenViewModel(TokenAPIService::shared(), {}, parent) {}

TokenViewModel::TokenViewModel(TokenAPIService& api, Timing timing, QObject* parent)
    : QObject(parent), m_api(api), m_timing(timing) {}

TokenViewModel::~TokenViewModel() {
    // A check still waiting wakes up, finds the controller gone and ends.
    if (m_pollingTask)
        m_pollingTask->stop.request_stop();
}

std::shared_ptr<TokenViewModel> TokenViewModel::keepAlive() {
    // The lock gives null, without throwing, when no shared_ptr owns the object. The coroutines
    // then run without holding it alive and depend on their QPointer tests alone.
    return weak_from_this().lock();
}

void TokenViewModel::setSelectedTab(TokenTab tab) {
    // Like the other setters, this one returns early on an unchanged value, so its signal fires
    // only on a real change and a binding that writes the value back causes no loop.
    if (m_selectedTab == tab)
        return;
    m_selectedTab = tab;
    emit selectedTabChanged();
}

void TokenViewModel::setShowPaymentSheet(bool show) {
    if (m_showPaymentSheet == show)
        return;
    m_showPaymentSheet = show;
    emit showPaymentSheetChanged();
}

void TokenViewModel::setLoading(bool value) {
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    emit isLoadingChanged();
}

void TokenViewModel::setPurchasing(bool value) {
    if (m_isPurchasing == value)
        return;
    m_isPurchasing = value;
    emit isPurchasingChanged();
}

void TokenViewModel::setErrorMessage(std::optional<QString> message) {
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

void TokenViewModel::setSuccessMessage(std::optional<QString> message) {
    if (m_successMessage == message)
        return;
    m_successMessage = std::move(message);
    emit successMessageChanged();
}

void TokenViewModel::setPolling(bool value) {
    if (m_isPolling == value)
        return;
    m_isPolling = value;
    emit isPollingChanged();
}

// The three loads run one after another, and a failure in one does not stop the next. Their errors
// are caught on the way, so isLoading is cleared after failures as well, unless the object is gone
// by then.
QCoro::Task<void> TokenViewModel::loadData() {
    const auto alive = keepAlive();
    const QPointer<TokenViewModel> self(this);
    TokenAPIService& api = m_api;
    setLoading(true);

    co_await loadBalance();
    if (!self)
        co_return;

    std::optional<QList<TokenPackage>> packages;
    try {
        packages = co_await api.getPackages();
    } catch (...) {
    }
    if (!self)
        co_return;
    // Only a failed request brings in the built-in table; a reply with an empty list is published
    // as empty.
    m_packages = packages ? *packages : TokenPackage::mockPackages();
    emit packagesChanged();

    co_await loadTransactions();
    if (!self)
        co_return;
    setLoading(false);
}

QCoro::Task<void> TokenViewModel::loadBalance() {
    const auto alive = keepAlive();
    const QPointer<TokenViewModel> self(this);
    TokenAPIService& api = m_api;
    std::optional<BalanceResponse> reply;
    try {
        reply = co_await api.getBalance();
    } catch (...) {
    }
    // A failed request leaves the last known balance in place and emits nothing.
    if (!self || !reply)
        co_return;
    const QDateTime now = QDateTime::currentDateTime();
    if (m_balance) {
        m_balance->totalBalance = reply->totalBalance;
        m_balance->usedToday = reply->usedToday;
        m_balance->usedThisMonth = reply->usedThisMonth;
        m_balance->lastUpdated = now;
    } else {
        m_balance = std::make_shared<TokenBalance>(QStringLiteral("default"), reply->totalBalance,
                                                   reply->usedToday, reply->usedThisMonth, now);
    }
    // Also for an update in place: the page must show the new figures.
    emit balanceChanged();
}

TokenTransactionPtr TokenViewModel::makeTransaction(const TransactionResponse& entry, const QDateTime& now) {
    const QDateTime createdAt = parseServiceTime(entry.createdAt);
    return std::make_shared<TokenTransaction>(
        entry.id, transactionTypeFromRaw(entry.type).value_or(TransactionType::consume), entry.amount,
        entry.balance, entry.softwareId, entry.softwareName, entry.description,
        createdAt.isValid() ? createdAt : now);
}

QCoro::Task<void> TokenViewModel::loadTransactions() {
    const auto alive = keepAlive();
    const QPointer<TokenViewModel> self(this);
    TokenAPIService& api = m_api;
    std::optional<QList<TransactionResponse>> reply;
    try {
        reply = co_await api.getTransactions();
    } catch (...) {
    }
    if (!self || !reply)
        co_return;
    // One timestamp serves the whole reply, so entries whose time cannot be read all get the same
    // moment.
    const QDateTime now = QDateTime::currentDateTime();
    QList<TokenTransactionPtr> list;
    list.reserve(reply->size());
    for (const TransactionResponse& entry : *reply)
        list.append(makeTransaction(entry, now));
    m_transactions = std::move(list);
    emit transactionsChanged();
}

QCoro::Task<void> TokenViewModel::purchase(TokenPackage package) {
    const auto alive = keepAlive();
    const QPointer<TokenViewModel> self(this);
    TokenAPIService& api = m_api;
    // The messages of an earlier purchase are cleared before the request, so the page does not
    // show an old result beside the new attempt.
    setPurchasing(true);
    setErrorMessage(std::nullopt);
    setSuccessMessage(std::nullopt);

    std::optional<RechargeResponse> order;
    QString failure;
    try {
        order = co_await api.createRecharge(package.id);
    } catch (...) {
        // The text has to be made inside the handler, because std::current_exception is null once
        // the handler has been left.
        failure = failureText(std::current_exception());
    }
    if (!self)
        co_return;
    // An order the app cannot check or show is no order.
    if (order && !TokenAPIService::isUsableOrderNo(order->orderNo)) {
        failure = QStringLiteral("服务返回的订单号无效");
        order.reset();
    } else if (order && order->qrUrl.isEmpty()) {
        failure = QStringLiteral("服务没有返回支付链接");
        order.reset();
    }
    if (!order) {
        setErrorMessage(orderFailurePrefix + failure);
        setPurchasing(false);
        co_return;
    }

    // The payment fields must be filled before the check starts, since askIfPaid reads the order
    // number from m_paymentOrderNo, and before the sheet opens, so that it never opens on the
    // previous order's data.
    m_paymentQRUrl = order->qrUrl;
    m_paymentOrderNo = order->orderNo;
    m_paymentAmount = order->amountYuan;
    m_paymentPackageName = package.name;
    emit paymentChanged();
    setShowPaymentSheet(true);
    pollPaymentStatus();
    setPurchasing(false);
}

void TokenViewModel::stopPolling() {
    // The running check holds a token of this source. Dropping the source without requesting a
    // stop would leave that check asking the service until it is paid or timed out.
    if (m_pollingTask)
        m_pollingTask->stop.request_stop();
    m_pollingTask.reset();
    setPolling(false);
}

void TokenViewModel::pollPaymentStatus() {
    stopPolling();
    setPolling(true);
    // Each check gets a new source, because a stop request cannot be withdrawn, and a new id, by
    // which endPaymentCheck recognises it. Both are stored before the coroutine starts, as an
    // ending without a matching entry is ignored.
    m_pollingTask = Check{++m_lastCheckId, std::stop_source()};
    fireAndForget(runPaymentCheck(m_pollingTask->id, m_pollingTask->stop.get_token()));
}

QCoro::Task<bool> TokenViewModel::askIfPaid(std::stop_token stop, std::chrono::milliseconds limit) {
    TokenAPIService& api = m_api;
    // The copy lives in the coroutine's frame, so a later purchase that overwrites the member does
    // not change the number of a request under way.
    const QString orderNo = m_paymentOrderNo;
    // A server that never answers would hold each request for its whole transfer limit and
    // push the time-out far past its end: the request ends with the check or its time.
    std::stop_source request;
    // Runs at once if `stop` was already requested. It is declared after `request`, so it is
    // destroyed first and cannot call into a source that no longer exists.
    std::stop_callback forward(stop, [&request] { request.request_stop(); });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &deadline, [&request] { request.request_stop(); });
    // The timer is local to the coroutine, so it disappears with the answer. When it fires first,
    // the request is asked to stop, and if it then throws, the result is "not paid" and the loop
    // goes on.
    deadline.start(limit);
    try {
        const RechargeStatusResponse status = co_await api.checkRechargeStatus(orderNo, request.get_token());
        co_return status.isPaid();
    } catch (...) {
        // A failed request is skipped like a "not yet".
    }
    co_return false;
}

QCoro::Task<void> TokenViewModel::runPaymentCheck(quint64 id, std::stop_token stop) {
    const auto alive = keepAlive();
    const QPointer<TokenViewModel> self(this);
    const Timing timing = m_timing;
    // Monotonic: a clock set back or forward neither stretches nor cuts the waiting time.
    QElapsedTimer clock;
    clock.start();
    // What a request may take: the time left, and never less than one interval, so the last
    // look near the end still has time for an answer.
    const auto requestLimit = [&] {
        // With the default timing, a request started after 10 seconds may take 290; one started
        // after 299 seconds has 1 second left and gets 2.
        const auto left = timing.pollLimit - std::chrono::milliseconds(clock.elapsed());
        return std::max(left, timing.pollInterval);
    };

    // A stopped check ends without a word: stopPolling has already cleared isPolling.
    for (;;) {
        if (stop.stop_requested())
            co_return;
        // The limit is tested only between rounds, so a check may outlast it by a wait and a
        // request, plus the final look made here.
        if (clock.elapsed() > timing.pollLimit.count()) {
            // A payment that arrived since the last look must not be told it came too late.
            const bool paid = co_await askIfPaid(stop, timing.pollInterval);
            if (!self || stop.stop_requested())
                co_return;
            endPaymentCheck(id, paid ? CheckEnding::paid : CheckEnding::timedOut);
            co_return;
        }
        // The wait comes before the request, so the first question is asked one interval after the
        // check starts, not right away.
        co_await sleepUnlessStopped(timing.pollInterval, stop);
        if (!self || stop.stop_requested())
            co_return;
        const bool paid = co_await askIfPaid(stop, requestLimit());
        if (!self || stop.stop_requested())
            co_return;
        if (paid) {
            endPaymentCheck(id, CheckEnding::paid);
            co_return;
        }
    }
}

void TokenViewModel::endPaymentCheck(quint64 id, CheckEnding ending) {
    // Only the current check writes; one that was replaced or stopped ends silently.
    if (!m_pollingTask || m_pollingTask->id != id || m_pollingTask->stop.stop_requested())
        return;
    // m_pollingTask stays set after either ending; the next stopPolling or pollPaymentStatus
    // replaces it. isPolling, not this entry, tells whether a check is running.
    switch (ending) {
    case CheckEnding::paid:
        setPolling(false);
        setShowPaymentSheet(false);
        setSuccessMessage(QStringLiteral("支付成功！") + m_paymentPackageName + QStringLiteral(" 已到账"));
        emit paymentConfirmed();
        // The reload runs on its own: closing the sheet stops the check, never the reload.
        fireAndForget(reloadAfterPayment());
        break;
    case CheckEnding::timedOut:
        setPolling(false);
        setErrorMessage(QStringLiteral("支付超时，请重新购买"));
        setShowPaymentSheet(false);
        break;
    }
}

// Refreshes only the balance and the ledger. Unlike loadData it leaves the packages and isLoading
// alone, so the page does not fall back to its loading state.
QCoro::Task<void> TokenViewModel::reloadAfterPayment() {
    const auto alive = keepAlive();
    const QPointer<TokenViewModel> self(this);
    co_await loadBalance();
    if (!self)
        co_return;
    co_await loadTransactions();
}

} // namespace kavoro
