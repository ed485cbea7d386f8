/*
 * Shows either the ledger table or a placeholder, both built once and stacked in the same layout.
 * Each transactionsChanged signal leads to refresh(), which hands the list to the table model and
 * switches between the two. The table is set up for reading only, and the formatting of its cells
 * is left to the model.
 */
#include "views/token/TransactionHistoryView.h"

#include "ui/Theme.h"
#include "viewmodels/TokenViewModel.h"
#include "views/components/EmptyPlaceholder.h"
#include "views/token/TransactionTableModel.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

namespace kavoro {

TransactionHistoryView::TransactionHistoryView(std::shared_ptr<TokenViewModel> viewModel, QWidget* parent)
    : QWidget(parent), m_viewModel(std::move(viewModel)) {
    setObjectName(QStringLiteral("transactionHistoryView"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    auto* title = new QLabel(QStringLiteral("交易记录"), this);
    title->setFont(Theme::font(Theme::TextStyle::headline));
    stack->addWidget(title);

    m_placeholder = new EmptyPlaceholder(QStringLiteral("暂无记录"), QStringLiteral("doc.text"),
                                         QStringLiteral("还没有任何交易记录"), this);
    m_placeholder->setObjectName(QStringLiteral("historyPlaceholder"));
    m_placeholder->setMinimumHeight(200);
    stack->addWidget(m_placeholder);

    m_model = new TransactionTableModel(this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("historyTable"));
    m_table->setAccessibleName(QStringLiteral("交易记录"));
    m_table->setModel(m_model);
    m_table->setMinimumHeight(300);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setSortingEnabled(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A long text stays on one line and ends in an ellipsis; the model offers the whole
    // description as a tooltip.
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    // Rows of one height, never measured one by one: a ledger of any length lays out at once.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->hide();
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setMinimumSectionSize(60);
    // One width for each of the model's five columns. The model has to be set before this, as a
    // header without sections ignores resizeSection(). The first four take 420 pixels; the last is
    // then stretched over the remaining width, so its 160 is just a starting value.
    const int ideal[] = {140, 80, 100, 100, 160};
    for (int i = 0; i < 5; ++i)
        header->resizeSection(i, ideal[i]);
    header->setStretchLastSection(true);
    stack->addWidget(m_table);

    connect(m_viewModel.get(), &TokenViewModel::transactionsChanged, this, &TransactionHistoryView::refresh);
    refresh();
}

// The list is fetched once, so the model and the choice of widget rest on the same entries. The
// two visibility conditions are opposites: an empty list hides the table, and a single entry is
// enough to hide the placeholder.
void TransactionHistoryView::refresh() {
    const auto transactions = m_viewModel->transactions();
    m_model->setTransactions(transactions);
    m_placeholder->setVisible(transactions.isEmpty());
    m_table->setVisible(!transactions.isEmpty());
}

} // namespace kavoro
