#pragma once

#include <QString>

#include <optional>

namespace kavoro {

// The kind of a ledger entry, exchanged by its raw value.
enum class TransactionType { purchase, consume, refund, bonus };

QString rawValue(TransactionType type);
// The case whose raw value is exactly `raw` (case-sensitive), or nothing.
std::optional<TransactionType> transactionTypeFromRaw(const QString& raw);

} // namespace kavoro
