#pragma once

#include "models/TokenPackage.h"
#include "services/TokenAPIRecords.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <stop_token>

namespace kavoro {

class APIService;

// Client of the account service's token and user endpoints over the shared JSON client. The
// data operations count a reply as success when it carries "data", whatever its "code";
// the password change is judged by "code" alone. Failures are APIError. Keeps no state.
class TokenAPIService : public QObject {
    Q_OBJECT
public:
    explicit TokenAPIService(APIService& api, QObject* parent = nullptr);

    static TokenAPIService& shared();

    // A stop request breaks off the request, which then fails as networkError.
    QCoro::Task<BalanceResponse> getBalance(std::stop_token stop = {});
    QCoro::Task<QList<TokenPackage>> getPackages(std::stop_token stop = {});
    QCoro::Task<QList<TransactionResponse>> getTransactions(std::stop_token stop = {});
    QCoro::Task<RechargeResponse> createRecharge(QString packageId, std::stop_token stop = {});
    // The order number travels as exactly one path segment; an empty one, "." and ".."
    // (which would name another path) fail with invalidURL before anything is sent.
    QCoro::Task<RechargeStatusResponse> checkRechargeStatus(QString orderNo, std::stop_token stop = {});
    QCoro::Task<QList<WeeklyUsageItem>> getWeeklyUsage(std::stop_token stop = {});
    // "code" 0 is success; any other fails with httpError(code, message). "data" is not read.
    QCoro::Task<void> changePassword(QString oldPassword, QString newPassword);

    // The path of an order's status request.
    static QString rechargeStatusPath(const QString& orderNo);
    // An order number that can name its status path.
    static bool isUsableOrderNo(const QString& orderNo);

private:
    template <typename T> QCoro::Task<T> getData(QString path, std::stop_token stop);

    APIService& m_api;
};

} // namespace kavoro
