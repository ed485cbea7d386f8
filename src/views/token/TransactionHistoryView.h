#pragma once

#include <QWidget>

#include <memory>

class QTableView;

namespace kavoro {

class EmptyPlaceholder;
class TokenViewModel;
class TransactionTableModel;

// The history tab: the controller's ledger as a table, or the empty state when there is
// nothing. Nothing here can be selected or sorted.
class TransactionHistoryView : public QWidget {
    Q_OBJECT

public:
    explicit TransactionHistoryView(std::shared_ptr<TokenViewModel> viewModel, QWidget* parent = nullptr);

    QTableView* table() const { return m_table; }
    TransactionTableModel* model() const { return m_model; }
    EmptyPlaceholder* placeholder() const { return m_placeholder; }

private:
    void refresh();

    std::shared_ptr<TokenViewModel> m_viewModel;
    TransactionTableModel* m_model;
    QTableView* m_table;
    EmptyPlaceholder* m_placeholder;
};

} // namespace kavoro
