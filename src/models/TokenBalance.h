#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

namespace kavoro {

// The account's token figures. A page controller keeps one object and updates it in place,
// so its identity matters: it is shared by pointer, never copied around.
class TokenBalance {
public:
    TokenBalance(QString userId, qint64 totalBalance, qint64 usedToday, qint64 usedThisMonth,
                 QDateTime lastUpdated)
        : userId(std::move(userId)), totalBalance(totalBalance), usedToday(usedToday),
          usedThisMonth(usedThisMonth), lastUpdated(std::move(lastUpdated)) {}

    QString userId;
    qint64 totalBalance = 0;
    qint64 usedToday = 0;
    qint64 usedThisMonth = 0;
    QDateTime lastUpdated;
};

using TokenBalancePtr = std::shared_ptr<TokenBalance>;

} // namespace kavoro
