#pragma once

#include "models/TransactionType.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace kavoro {

// One ledger entry as the history tab shows it.
class TokenTransaction {
public:
    TokenTransaction(QString id, TransactionType type, qint64 amount, qint64 balance,
                     std::optional<QString> softwareId, std::optional<QString> softwareName,
                     QString transactionDescription, QDateTime createdAt)
        : m_id(std::move(id)), type(type), amount(amount), balance(balance),
          softwareId(std::move(softwareId)), softwareName(std::move(softwareName)),
          transactionDescription(std::move(transactionDescription)), createdAt(std::move(createdAt)) {}

    QString id() const { return m_id; }

    // The sign comes from the kind ("-" for consume, "+" otherwise), followed by the
    // magnitude of the amount without grouping.
    QString formattedAmount() const;

private:
    QString m_id;

public:
    TransactionType type;
    qint64 amount = 0;
    qint64 balance = 0;
    std::optional<QString> softwareId;
    std::optional<QString> softwareName;
    QString transactionDescription;
    QDateTime createdAt;
};

using TokenTransactionPtr = std::shared_ptr<TokenTransaction>;

} // namespace kavoro
