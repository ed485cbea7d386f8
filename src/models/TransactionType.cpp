/*
 * Translates ledger kinds to and from their raw texts. Only the switch holds the texts, and
 * parsing tries each listed kind against it, so a new kind belongs in both the switch and that
 * list.
 */
#include "models/TransactionType.h"

namespace kavoro {

QString rawValue(TransactionType type) {
    switch (type) {
    case TransactionType::purchase:
        return QStringLiteral("purchase");
    case TransactionType::consume:
        return QStringLiteral("consume");
    case TransactionType::refund:
        return QStringLiteral("refund");
    case TransactionType::bonus:
        return QStringLiteral("bonus");
    }
    // A value outside the enum gives a null string.
    return {};
}

std::optional<TransactionType> transactionTypeFromRaw(const QString& raw) {
    for (TransactionType type : {TransactionType::purchase, TransactionType::consume, TransactionType::refund,
                                 TransactionType::bonus})
        if (rawValue(type) == raw)
            return type;
    return std::nullopt;
}

} // namespace kavoro
