#pragma once

#include "models/NamedColor.h"
#include "models/TokenTransaction.h"
#include "models/TransactionType.h"

#include <QString>
#include <QStringList>
#include <QTimeZone>

namespace kavoro {

// One row of the history table as plain values.
struct TransactionRowContent {
    QString time; // "yyyy-MM-dd HH:mm" in the given time zone
    QString type; // "购买", "消耗", "退款", "赠送"
    NamedColor typeColor;
    QString amount;         // the signed amount
    NamedColor amountColor; // red for consume, green otherwise
    QString balance;        // plain integer, no grouping
    QString description;

    static TransactionRowContent of(const TokenTransaction& transaction,
                                    const QTimeZone& zone = QTimeZone::systemTimeZone());
    static QString typeLabel(TransactionType type);
    static NamedColor typeColorOf(TransactionType type);
    // The column headers in order.
    static QStringList headers();
    // The whole row for a screen reader.
    QString accessibleText() const;
};

} // namespace kavoro
