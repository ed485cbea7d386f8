/*
 * Serves ledger entries to a table view, turning an entry into texts and colours when a cell of
 * its row is requested. data() goes through row(), which keeps one formatted row, so neighbouring
 * cells share the work. setTransactions() replaces the entries, drops that row and tells the views
 * either that cells changed or that the model was reset.
 */
#include "views/token/TransactionTableModel.h"

#include "ui/Theme.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace kavoro {

namespace {

// One pixmap per colour, made on first use.
const QPixmap& dot(NamedColor color) {
    // The returned reference points into this hash, and a later insert may move its entries.
    // Callers have to copy the pixmap at once, as data() does by putting it into a QVariant.
    static QHash<int, QPixmap> dots;
    auto it = dots.find(int(color));
    if (it == dots.end()) {
        QPixmap pixmap(8, 8);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(color));
        painter.drawEllipse(QRectF(0, 0, 8, 8));
        // Painting ends before the pixmap is copied into the hash, so the stored copy is the
        // finished dot.
        painter.end();
        it = dots.insert(int(color), pixmap);
    }
    return *it;
}

} // namespace

TransactionTableModel::TransactionTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void TransactionTableModel::setTransactions(const QList<TokenTransactionPtr>& transactions) {
    // Dropped before any signal goes out, because views may ask for data while handling it and
    // would otherwise get the old row. Replacing 20 entries by 20 reports rows 0 to 19 as changed;
    // 20 by 21 is a reset.
    m_cachedIndex = -1;
    if (transactions.size() == m_transactions.size()) {
        // Same shape: change the cells in place, so the reader keeps its place.
        m_transactions = transactions;
        if (!m_transactions.isEmpty())
            emit dataChanged(index(0, 0), index(int(m_transactions.size()) - 1, columnCount() - 1));
        return;
    }
    beginResetModel();
    m_transactions = transactions;
    endResetModel();
}

// The index must lie within the list. The reference is to the single cached row, so a call with
// another index overwrites what it refers to; -1 matches no row and forces formatting.
const TransactionRowContent& TransactionTableModel::row(int index) const {
    if (index != m_cachedIndex) {
        m_cachedRow = TransactionRowContent::of(*m_transactions.at(index));
        m_cachedIndex = index;
    }
    return m_cachedRow;
}

int TransactionTableModel::rowCount(const QModelIndex& parent) const {
    // A cell has no children in a table, hence 0 for any valid parent; columnCount() follows the
    // same rule.
    return parent.isValid() ? 0 : int(m_transactions.size());
}

int TransactionTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 5;
}

QVariant TransactionTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_transactions.size())
        return {};
    const TransactionRowContent& row = this->row(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case 0:
            return row.time;
        case 1:
            return row.type;
        case 2:
            return row.amount;
        case 3:
            return row.balance;
        case 4:
            return row.description;
        }
        break;
    case Qt::AccessibleTextRole:
        // Column one reads the whole entry; the others their header and value.
        if (column == 0)
            return row.accessibleText();
        // The nested call asks for the same row, so it hits the cache and the row reference above
        // stays valid.
        return TransactionRowContent::headers().at(column) + QLatin1Char(' ') +
               data(index, Qt::DisplayRole).toString();
    case Qt::ToolTipRole:
        if (column == 4)
            return row.description;
        break;
    case Qt::DecorationRole:
        if (column == 1)
            return dot(row.typeColor);
        break;
    case Qt::FontRole:
        if (column == 0)
            return Theme::font(Theme::TextStyle::caption);
        if (column == 2) {
            QFont bold = Theme::font(Theme::TextStyle::body);
            bold.setBold(true);
            return bold;
        }
        break;
    case Qt::ForegroundRole:
        if (column == 2)
            return Theme::color(row.amountColor);
        if (column == 3 || column == 4)
            return Theme::secondaryLabel();
        break;
    }
    // An empty variant leaves the view to its default for that role.
    return {};
}

QVariant TransactionTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 5)
        return TransactionRowContent::headers().at(section);
    return {};
}

Qt::ItemFlags TransactionTableModel::flags(const QModelIndex& index) const {
    // Readable, not selectable or editable.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

} // namespace kavoro
