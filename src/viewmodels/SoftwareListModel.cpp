/*
 * Presents software items as list rows and decides which of them a search shows. setItems() builds
 * the rows, each with a connection that turns its item's status signal into a change of that row
 * alone; a picture that arrives is likewise reported for its own row. data() answers the roles
 * from the item, and passes() is the test the filter model calls. It fills a row's lowered texts
 * at the first search that needs them and reuses them until setItems() replaces the rows.
 */
#include "viewmodels/SoftwareListModel.h"

#include "utilities/DisplayText.h"

#include "models/NamedColor.h"
#include "models/SoftwareStatus.h"
#include "services/IconLoader.h"
#include "utilities/DisplayText.h"

#include <QLocale>

namespace kavoro {

SoftwareListModel::SoftwareListModel(QObject* parent) : SoftwareListModel(IconLoader::shared(), parent) {}

SoftwareListModel::SoftwareListModel(IconLoader& icons, QObject* parent)
    : QAbstractListModel(parent), m_icons(new RowIcons(icons, this)) {
    connect(m_icons, &RowIcons::rowLoaded, this, [this](int row) {
        // The row number may come from a longer list shown before; beyond the present end there is
        // nothing to report.
        if (row >= m_rows.size())
            return;
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed, {iconRole});
    });
}

void SoftwareListModel::disconnectRows() {
    // An item can outlive its row, and the connected lambda knows only a row number: left
    // connected, it would report a change in whichever row has that number next.
    for (const Row& row : m_rows)
        QObject::disconnect(row.statusConnection);
}

void SoftwareListModel::setItems(const QList<AISoftwarePtr>& items) {
    beginResetModel();
    // Before the clear, because the connection handles are stored in the rows.
    disconnectRows();
    m_icons->forgetRows();
    m_rows.clear();
    m_rows.reserve(items.size());
    for (const AISoftwarePtr& item : items) {
        Row row{item, std::nullopt, {}};
        // The position the row gets from the append below. It stays right because rows are only
        // replaced all together, not inserted, moved or removed one by one.
        const int index = int(m_rows.size());
        row.statusConnection = connect(item.get(), &AISoftware::statusChanged, this, [this, index] {
            const QModelIndex changed = this->index(index);
            emit dataChanged(changed, changed,
                             {Qt::AccessibleTextRole, statusTextRole, statusColorRole, statusRole});
        });
        m_rows.append(std::move(row));
    }
    endResetModel();
}

bool SoftwareListModel::showsItems(const QList<AISoftwarePtr>& items) const {
    if (items.size() != m_rows.size())
        return false;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i] != m_rows[i].item)
            return false;
    return true;
}

AISoftwarePtr SoftwareListModel::item(int row) const {
    return row >= 0 && row < m_rows.size() ? m_rows[row].item : nullptr;
}

int SoftwareListModel::rowOf(const QString& id) const {
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].item->id() == id)
            return i;
    return -1;
}

bool SoftwareListModel::lowersPlainly(const QString& text) {
    // A locale that lowers "I" to something else (Turkish, Azeri) needs the folding compare too.
    static const bool plainLocale = QLocale().toLower(QStringLiteral("I")) == QLatin1String("i");
    if (!plainLocale)
        return false;
    // One character from 0x80 up is enough: "Ollama" is plain, "Café" is not, as its é is 0xE9.
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

bool SoftwareListModel::passes(int row, const QString& searchText, const QString& loweredSearchText,
                               std::optional<SoftwareCategory> category) const {
    // The row number is not checked here, so the caller must pass one below rowCount().
    const Row& r = m_rows[row];
    if (category && r.item->category() != *category)
        return false;
    // Returns before the lowered texts are made, so filtering by category alone does not cost
    // them.
    if (searchText.isEmpty())
        return true;
    if (!r.search) {
        const QLocale locale;
        r.search = SearchTexts{locale.toLower(r.item->name()), locale.toLower(r.item->softwareDescription()),
                               lowersPlainly(r.item->name()), lowersPlainly(r.item->softwareDescription())};
    }
    const SearchTexts& t = *r.search;
    const bool plainSearch = lowersPlainly(searchText);
    // The locale's lower case, or else Qt's case folding; for plain ASCII both say the same.
    const auto contains = [&](const QString& lowered, const QString& original, bool plain) {
        // Searching "OLL" finds the lowered "oll" in "ollama" at once. Searching "xyz" there
        // fails, and with both texts plain the second compare is skipped; a non-ASCII character in
        // either text brings it in.
        return lowered.contains(loweredSearchText) ||
               (!(plain && plainSearch) && original.contains(searchText, Qt::CaseInsensitive));
    };
    return contains(t.loweredName, r.item->name(), t.plainName) ||
           contains(t.loweredDescription, r.item->softwareDescription(), t.plainDescription);
}

int SoftwareListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SoftwareListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const AISoftware& item = *m_rows[index.row()].item;
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText::line(item.name());
    case Qt::AccessibleTextRole:
        return DisplayText::line(item.name()) + QStringLiteral("，") + displayName(item.status());
    case idRole:
        return item.id();
    case statusTextRole:
        return displayName(item.status());
    case statusColorRole:
        return colorName(color(item.status()));
    case iconNameRole:
        return item.iconName();
    case statusRole:
        return int(item.status());
    case iconRole:
        // A null picture is answered with an invalid variant, so a view need not unpack an image
        // to learn that there is none.
        if (const QImage picture = m_icons->picture(index.row(), item.iconURL()); !picture.isNull())
            return QVariant::fromValue(picture);
        return {};
    default:
        return {};
    }
}

QHash<int, QByteArray> SoftwareListModel::roleNames() const {
    // Starts from the base class's names, so that the standard roles stay reachable by name beside
    // the added ones.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(idRole, "id");
    names.insert(statusTextRole, "statusText");
    names.insert(statusColorRole, "statusColor");
    names.insert(iconNameRole, "iconName");
    names.insert(statusRole, "status");
    names.insert(iconRole, "icon");
    return names;
}

} // namespace kavoro
