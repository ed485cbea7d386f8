#pragma once

#include "models/TokenBalance.h"

#include <QWidget>

class QLabel;

namespace kavoro {

// The token page's balance card: the balance on the left, today's and this month's use on
// the right, white on a blue-to-purple gradient. No balance reads "0" in all three places.
class TokenBalanceCard : public QWidget {
    Q_OBJECT

public:
    explicit TokenBalanceCard(QWidget* parent = nullptr);

    void setBalance(const TokenBalancePtr& balance);

    QString balanceText() const;
    QString usedTodayText() const;
    QString usedThisMonthText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_balance;
    QLabel* m_usedToday;
    QLabel* m_usedThisMonth;
};

} // namespace kavoro
