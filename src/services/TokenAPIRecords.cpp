/*
 * Converts between the account service's JSON and the record types that `TokenAPIService` works
 * with. Each `fromJson` takes its value as an object and reads the fields by name; a `toJson`
 * builds a request body. A required field that cannot be read ends the conversion with an
 * exception, so a caller gets a complete record or none.
 */
#include "services/TokenAPIRecords.h"

#include "utilities/Json.h"

#include <QJsonObject>

namespace kavoro {

BalanceResponse BalanceResponse::fromJson(const QJsonValue& value) {
    const QJsonObject object = json::asObject(value);
    // The values fill the struct by position, so their order must be that of the declaration; all
    // three are qint64, and a swap would still compile.
    return {
        json::required<qint64>(object, QStringLiteral("totalBalance")),
        json::required<qint64>(object, QStringLiteral("usedToday")),
        json::required<qint64>(object, QStringLiteral("usedThisMonth")),
    };
}

TransactionResponse TransactionResponse::fromJson(const QJsonValue& value) {
    const QJsonObject object = json::asObject(value);
    TransactionResponse entry;
    entry.id = json::required<QString>(object, QStringLiteral("id"));
    entry.type = json::required<QString>(object, QStringLiteral("type"));
    entry.amount = json::required<qint64>(object, QStringLiteral("amount"));
    entry.balance = json::required<qint64>(object, QStringLiteral("balance"));
    // Only the two software fields may be missing from an entry; they then stay empty and the
    // entry still counts.
    entry.softwareId = json::optional<QString>(object, QStringLiteral("softwareId"));
    entry.softwareName = json::optional<QString>(object, QStringLiteral("softwareName"));
    entry.description = json::required<QString>(object, QStringLiteral("description"));
    entry.createdAt = json::required<QString>(object, QStringLiteral("createdAt"));
    return entry;
}

PaginatedTransactions PaginatedTransactions::fromJson(const QJsonValue& value) {
    const QJsonObject object = json::asObject(value);
    // The three numbers are required even though `TokenAPIService::getTransactions` passes on only
    // the list: a reply without "pageSize" fails as a whole.
    return {
        json::required<QList<TransactionResponse>>(object, QStringLiteral("transactions")),
        json::required<qint64>(object, QStringLiteral("total")),
        json::required<qint64>(object, QStringLiteral("page")),
        json::required<qint64>(object, QStringLiteral("pageSize")),
    };
}

RechargeResponse RechargeResponse::fromJson(const QJsonValue& value) {
    const QJsonObject object = json::asObject(value);
    return {
        json::required<QString>(object, QStringLiteral("orderNo")),
        json::required<QString>(object, QStringLiteral("qrUrl")),
        json::required<double>(object, QStringLiteral("amountYuan")),
    };
}

RechargeStatusResponse RechargeStatusResponse::fromJson(const QJsonValue& value) {
    const QJsonObject object = json::asObject(value);
    RechargeStatusResponse response;
    response.status = json::required<QString>(object, QStringLiteral("status"));
    // Only this field is forgiving: a "newBalance" of "12", a string, throws and becomes nullopt.
    // "status" is read outside the try, so a reply without it still fails.
    try {
        response.newBalance = json::optional<qint64>(object, QStringLiteral("newBalance"));
    } catch (const json::DecodeError&) {
        response.newBalance = std::nullopt;
    }
    return response;
}

WeeklyUsageItem WeeklyUsageItem::fromJson(const QJsonValue& value) {
    const QJsonObject object = json::asObject(value);
    return {
        json::required<QString>(object, QStringLiteral("date")),
        json::required<qint64>(object, QStringLiteral("tokens")),
    };
}

QJsonValue PurchaseRequest::toJson() const {
    return QJsonObject{{QStringLiteral("packageId"), packageId}};
}

QJsonValue ChangePasswordRequest::toJson() const {
    return QJsonObject{{QStringLiteral("oldPassword"), oldPassword},
                       {QStringLiteral("newPassword"), newPassword}};
}

} // namespace kavoro
