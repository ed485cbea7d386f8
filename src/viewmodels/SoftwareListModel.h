#pragma once

#include "models/AISoftware.h"
#include "models/SoftwareCategory.h"
#include "viewmodels/RowIcons.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <optional>

namespace kavoro {

// The software items as rows for a list view: the name as display text, the status text and
// colour, the icon, and for a screen reader the name with the status ("Ollama，已安装"). A status
// change updates its own row only; a new list replaces all rows at once.
class SoftwareListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        idRole = Qt::UserRole + 1,
        statusTextRole,
        // The status colour's name (NamedColor), for the theme to turn into a colour.
        statusColorRole,
        iconNameRole,
        // The status itself (int of SoftwareStatus).
        statusRole,
        // The picture at the icon address (QImage) once it has arrived, else nothing; reading
        // it starts the load, and the row reports this role changed when the picture is there.
        iconRole,
    };

    // Pictures come from the shared icon loader, or from `icons`.
    explicit SoftwareListModel(QObject* parent = nullptr);
    explicit SoftwareListModel(IconLoader& icons, QObject* parent = nullptr);

    void setItems(const QList<AISoftwarePtr>& items);
    // Whether the rows are these very items, in this order.
    bool showsItems(const QList<AISoftwarePtr>& items) const;
    AISoftwarePtr item(int row) const;
    // The first row of `id`, or -1.
    int rowOf(const QString& id) const;

    // The search and category tests of the software page for one row, with the row's texts
    // lower-cased in advance: containment in the name or else the description, case-insensitive
    // under the user's locale; `searchText` as typed, not trimmed.
    bool passes(int row, const QString& searchText, const QString& loweredSearchText,
                std::optional<SoftwareCategory> category) const;

    // Whether the locale-lowered texts alone decide containment of `text`: true for text in
    // ASCII, whose letters the locale lowers as case folding does (every locale but a few).
    static bool lowersPlainly(const QString& text);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    // The search texts of a row, made at the first search: a list that is only shown (the
    // dashboard's tiles) never needs them.
    struct SearchTexts {
        QString loweredName;
        QString loweredDescription;
        bool plainName = false;
        bool plainDescription = false;
    };
    struct Row {
        AISoftwarePtr item;
        mutable std::optional<SearchTexts> search;
        QMetaObject::Connection statusConnection;
    };

    void disconnectRows();

    QList<Row> m_rows;
    RowIcons* m_icons;
};

} // namespace kavoro
