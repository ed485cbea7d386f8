// The token endpoints' payloads in their envelope, and what the page makes of them: ledger
// entries, package cards, abbreviated counts. A package encodes and decodes back to itself.
#include "FuzzSupport.h"

#include "models/TokenCountFormat.h"
#include "models/TokenPackage.h"
#include "services/APIResponse.h"
#include "services/TokenAPIRecords.h"
#include "utilities/DisplayText.h"
#include "viewmodels/PackageCardContent.h"
#include "viewmodels/TokenViewModel.h"
#include "viewmodels/TransactionRowContent.h"

#include <QTimeZone>

#include <cmath>

using namespace kavoro;

namespace {

template <typename T> std::optional<T> payload(const QJsonValue& value) {
    const auto envelope = fuzz::decoded<APIResponse<T>>(value);
    return envelope ? envelope->data : std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<QJsonValue> document = fuzz::document(data, size);
    if (!document)
        return 0;
    const QJsonValue& value = *document;
    if (const auto balance = payload<BalanceResponse>(value)) {
        for (qint64 count : {balance->totalBalance, balance->usedToday, balance->usedThisMonth})
            fuzz::require(!formatTokenCount(count).isEmpty(), "every count has a text");
    }
    (void)payload<RechargeResponse>(value);
    if (const auto status = payload<RechargeStatusResponse>(value))
        fuzz::require(status->isPaid() == (status->status == QLatin1String("paid")), "paid means paid");
    (void)payload<QList<WeeklyUsageItem>>(value);

    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
    QList<TransactionResponse> entries;
    if (const auto page = payload<PaginatedTransactions>(value))
        entries += page->transactions;
    if (const auto list = payload<QList<TransactionResponse>>(value))
        entries += *list;
    for (const TransactionResponse& entry : entries) {
        const TokenTransactionPtr transaction = TokenViewModel::makeTransaction(entry, now);
        fuzz::require(transaction->createdAt.isValid(), "every entry has a time");
        const TransactionRowContent row = TransactionRowContent::of(*transaction, QTimeZone::utc());
        fuzz::require(row.description.size() <= DisplayText::paragraphLimit * 8 + 64, "a bounded row");
        (void)row.accessibleText();
    }

    if (const auto packages = payload<QList<TokenPackage>>(value)) {
        for (const TokenPackage& package : *packages) {
            fuzz::require(TokenPackage::fromJson(package.toJson()) == package || std::isnan(package.price) ||
                              (package.discount && std::isnan(*package.discount)),
                          "a package reads back as itself");
            (void)PackageCardContent::accessibleText(package);
            (void)PackageCardContent::confirmTitle(package);
            (void)PackageCardContent::discountText(package);
            (void)PackageCardContent::pricePerThousandText(package);
        }
    }
    return 0;
}
