#pragma once

#include "models/TokenTransaction.h"
#include "viewmodels/TransactionRowContent.h"

#include <QAbstractTableModel>
#include <QList>

namespace kavoro {

// The ledger as a five-column table: time, kind (with its coloured dot), amount, balance and
// description. Each cell also names its column for screen readers. It holds the controller's
// entries and formats a row only when it is asked for (the rows on screen), so a ledger of a
// hundred thousand entries costs what shows.
class TransactionTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit TransactionTableModel(QObject* parent = nullptr);

    void setTransactions(const QList<TokenTransactionPtr>& transactions);
    // The row's texts; the row painted last is kept, so its cells are formatted once.
    const TransactionRowContent& row(int index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<TokenTransactionPtr> m_transactions;
    mutable int m_cachedIndex = -1;
    mutable TransactionRowContent m_cachedRow;
};

} // namespace kavoro
