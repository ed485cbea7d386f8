#pragma once

#include "models/TokenTransaction.h"
#include "viewmodels/TransactionRowContent.h"

#include <QAbstractTableModel>
#include <QList>

namespace kavoro {

// The ledger as a five-column table: time, kind (with its coloured dot), amount, balance and
// description. Each cell also names its column for screen readers.
class TransactionTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit TransactionTableModel(QObject* parent = nullptr);

    void setTransactions(const QList<TokenTransactionPtr>& transactions);
    const TransactionRowContent& row(int index) const { return m_rows.at(index); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<TransactionRowContent> m_rows;
};

} // namespace kavoro
