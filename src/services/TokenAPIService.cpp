/*
 * Sends the token and user requests through `m_api` and unwraps the replies. The reads give their
 * path to `getData`, which awaits the envelope and lets `payloadOf` take out the payload or throw.
 * `createRecharge` posts a body and unwraps in the same way, while `changePassword` judges the
 * envelope's code itself.
 */
#include "services/TokenAPIService.h"

#include "services/APIService.h"

#include <QUrl>

namespace kavoro {

namespace {

// A reply without a payload is a failed request; the page shows this only for an order.
template <typename T> T payloadOf(APIResponse<T> response) {
    // The envelope's code is not looked at here: a reply with an error code and a payload passes.
    if (!response.data)
        throw APIError::decodingError(QStringLiteral("响应中没有数据"));
    return std::move(*response.data);
}

} // namespace

TokenAPIService::TokenAPIService(APIService& api, QObject* parent) : QObject(parent), m_api(api) {}

// Created on the first call and never deleted, so it stays usable while other static objects are
// destroyed at exit.
TokenAPIService& TokenAPIService::shared() {
    static TokenAPIService* instance = new TokenAPIService(APIService::shared());
    return *instance;
}

// Path and stop token are taken by value: they then live in the coroutine's frame and outlast the
// caller's own variables while the request is under way.
template <typename T> QCoro::Task<T> TokenAPIService::getData(QString path, std::stop_token stop) {
    co_return payloadOf(co_await m_api.get<APIResponse<T>>(std::move(path), std::move(stop)));
}

QCoro::Task<BalanceResponse> TokenAPIService::getBalance(std::stop_token stop) {
    return getData<BalanceResponse>(QStringLiteral("/token/balance"), std::move(stop));
}

QCoro::Task<QList<TokenPackage>> TokenAPIService::getPackages(std::stop_token stop) {
    return getData<QList<TokenPackage>>(QStringLiteral("/token/packages"), std::move(stop));
}

QCoro::Task<QList<TransactionResponse>> TokenAPIService::getTransactions(std::stop_token stop) {
    // No page is asked for, so the result is whatever single page the service gives for the bare
    // path.
    const PaginatedTransactions page =
        co_await getData<PaginatedTransactions>(QStringLiteral("/token/transactions"), std::move(stop));
    co_return page.transactions;
}

QCoro::Task<RechargeResponse> TokenAPIService::createRecharge(QString packageId, std::stop_token stop) {
    const QJsonValue body = PurchaseRequest{std::move(packageId)}.toJson();
    co_return payloadOf(co_await m_api.post<APIResponse<RechargeResponse>>(QStringLiteral("/token/recharge"),
                                                                           body, std::move(stop)));
}

bool TokenAPIService::isUsableOrderNo(const QString& orderNo) {
    // Qt resolves dot segments even when they are percent-encoded.
    return !orderNo.isEmpty() && orderNo != QLatin1String(".") && orderNo != QLatin1String("..");
}

// For example, "a/b" gives "/token/recharge/a%2Fb/status", still one segment for the order.
QString TokenAPIService::rechargeStatusPath(const QString& orderNo) {
    // Every byte outside the unreserved set is encoded, "/", "?", "#" and "%" included.
    return QStringLiteral("/token/recharge/") + QString::fromLatin1(QUrl::toPercentEncoding(orderNo)) +
           QStringLiteral("/status");
}

QCoro::Task<RechargeStatusResponse> TokenAPIService::checkRechargeStatus(QString orderNo,
                                                                         std::stop_token stop) {
    // Thrown inside a coroutine, this reaches the caller when the task is awaited, not from the
    // call itself.
    if (!isUsableOrderNo(orderNo))
        throw APIError::invalidURL();
    co_return co_await getData<RechargeStatusResponse>(rechargeStatusPath(orderNo), std::move(stop));
}

QCoro::Task<QList<WeeklyUsageItem>> TokenAPIService::getWeeklyUsage(std::stop_token stop) {
    return getData<QList<WeeklyUsageItem>>(QStringLiteral("/token/usage/weekly"), std::move(stop));
}

QCoro::Task<void> TokenAPIService::changePassword(QString oldPassword, QString newPassword) {
    const QJsonValue body = ChangePasswordRequest{std::move(oldPassword), std::move(newPassword)}.toJson();
    // The payload is never used, so any "data" is accepted.
    const auto response =
        co_await m_api.post<APIResponse<QJsonValue>>(QStringLiteral("/user/change-password"), body);
    // `payloadOf` is not used here, because a successful change may come without "data".
    if (response.code != 0)
        throw APIError::httpError(response.code, response.message);
}

} // namespace kavoro
