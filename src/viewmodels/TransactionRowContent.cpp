/*
 * Converts a ledger transaction into the strings and colors of one table row. The label and its
 * color depend on the transaction type alone, and accessibleText later joins the finished fields
 * with the column headers.
 */
#include "viewmodels/TransactionRowContent.h"

#include "utilities/DisplayText.h"

namespace kavoro {

QString TransactionRowContent::typeLabel(TransactionType type) {
    switch (type) {
    case TransactionType::purchase:
        return QStringLiteral("购买");
    case TransactionType::consume:
        return QStringLiteral("消耗");
    case TransactionType::refund:
        return QStringLiteral("退款");
    case TransactionType::bonus:
        return QStringLiteral("赠送");
    }
    // Reached only by a value outside the four enumerators; the label is then empty and
    // typeColorOf gives gray.
    return {};
}

NamedColor TransactionRowContent::typeColorOf(TransactionType type) {
    switch (type) {
    case TransactionType::purchase:
        return NamedColor::green;
    case TransactionType::consume:
        return NamedColor::red;
    case TransactionType::refund:
        return NamedColor::blue;
    case TransactionType::bonus:
        return NamedColor::orange;
    }
    return NamedColor::gray;
}

QStringList TransactionRowContent::headers() {
    return {QStringLiteral("时间"), QStringLiteral("类型"), QStringLiteral("数量"), QStringLiteral("余额"),
            QStringLiteral("说明")};
}

TransactionRowContent TransactionRowContent::of(const TokenTransaction& transaction, const QTimeZone& zone) {
    // The values fill the struct by position, so their order must match the field declarations:
    // swapping two strings would still compile and show them in the wrong columns.
    return {
        transaction.createdAt.toTimeZone(zone).toString(QStringLiteral("yyyy-MM-dd HH:mm")),
        typeLabel(transaction.type),
        typeColorOf(transaction.type),
        transaction.formattedAmount(),
        transaction.type == TransactionType::consume ? NamedColor::red : NamedColor::green,
        QString::number(transaction.balance),
        DisplayText::paragraph(transaction.transactionDescription),
    };
}

QString TransactionRowContent::accessibleText() const {
    const QStringList h = headers();
    // The multi-argument arg() replaces all markers in one pass. Chained calls would read a "%1"
    // inside an earlier value, such as the type or amount, as a marker of their own.
    return QStringLiteral("%1 %2，%3 %4，%5 %6，%7 %8，%9 %10")
        .arg(h[0], time, h[1], type, h[2], amount, h[3], balance, h[4], description);
}

} // namespace kavoro
