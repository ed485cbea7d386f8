#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The payload records of the account service's token and user endpoints, decoded from an
// envelope's "data". Keys are the field names; everything not marked optional is required
// with its JSON type.
namespace kavoro {

struct BalanceResponse {
    qint64 totalBalance = 0;
    qint64 usedToday = 0;
    qint64 usedThisMonth = 0;

    static BalanceResponse fromJson(const QJsonValue& value);
};

struct TransactionResponse {
    QString id;
    QString type; // any text; the page controller maps it to a kind
    qint64 amount = 0;
    qint64 balance = 0;
    std::optional<QString> softwareId;
    std::optional<QString> softwareName;
    QString description;
    QString createdAt; // "yyyy-MM-dd HH:mm:ss" in UTC

    static TransactionResponse fromJson(const QJsonValue& value);
};

struct PaginatedTransactions {
    QList<TransactionResponse> transactions;
    qint64 total = 0;
    qint64 page = 0;
    qint64 pageSize = 0;

    static PaginatedTransactions fromJson(const QJsonValue& value);
};

struct RechargeResponse {
    QString orderNo;
    QString qrUrl;
    double amountYuan = 0;

    static RechargeResponse fromJson(const QJsonValue& value);
};

struct RechargeStatusResponse {
    QString status; // "paid" once the payment has arrived
    // Nobody reads it: kept when it is an integer, and a value of another type does not fail
    // the reply.
    std::optional<qint64> newBalance;

    bool isPaid() const { return status == QLatin1String("paid"); }

    static RechargeStatusResponse fromJson(const QJsonValue& value);
};

struct WeeklyUsageItem {
    QString date; // "yyyy-MM-dd"
    qint64 tokens = 0;

    static WeeklyUsageItem fromJson(const QJsonValue& value);
};

struct PurchaseRequest {
    QString packageId;

    QJsonValue toJson() const;
};

struct ChangePasswordRequest {
    QString oldPassword;
    QString newPassword;

    QJsonValue toJson() const;
};

} // namespace kavoro
