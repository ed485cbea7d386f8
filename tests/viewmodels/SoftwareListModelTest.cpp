/*
 * Checks how the software list is turned into rows and how the filter narrows them, without a
 * shell, a home or a server. Items go into the list model, which answers each role from the item
 * and passes an item's change signal on as a change of its row. The filter model sits on top and
 * keeps the rows that pass both the search text and the category. The filter tests share one
 * table-driven helper that compares the shown ids with the expected ones in list order.
 */
#include "viewmodels/SoftwareListModel.h"

#include "support/SoftwareFields.h"

#include "utilities/DisplayText.h"
#include "viewmodels/SoftwareFilterModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kavoro;

namespace {

// Every item gets the icon "cpu", which the row test expects back.
AISoftwarePtr makeItem(const QString& id, const QString& name, const QString& description,
                       SoftwareCategory category, SoftwareStatus status = SoftwareStatus::notInstalled) {
    test::SoftwareFields f;
    f.id = id;
    f.name = name;
    f.softwareDescription = description;
    f.category = category;
    f.status = status;
    f.iconName = QStringLiteral("cpu");
    return test::makeSoftware(f);
}

// The order is part of the contract: tests address these items by row, 0 to 3. Each has a
// different status, so four status texts and colours are covered, and each has a blank in its name
// or description, which the search for " " relies on.
QList<AISoftwarePtr> sampleItems() {
    return {makeItem("ollama", "Ollama", "Run large language models locally", SoftwareCategory::runtime,
                     SoftwareStatus::installed),
            makeItem("openclaw", "OpenClaw", "个人 AI 助手", SoftwareCategory::framework,
                     SoftwareStatus::running),
            makeItem("hermes", "Hermes Agent", "An agent that grows with you", SoftwareCategory::framework),
            makeItem("sd", "Stable Diffusion", "图像生成 with a space", SoftwareCategory::model,
                     SoftwareStatus::error)};
}

// Works on the list model and on the filter above it, since it reads only through the common model
// interface.
QStringList ids(const QAbstractItemModel& model) {
    QStringList result;
    for (int i = 0; i < model.rowCount(); ++i)
        result << model.index(i, 0).data(SoftwareListModel::idRole).toString();
    return result;
}

} // namespace

TEST(SoftwareListModel, RowsCarryTheNameStatusAndAScreenReaderText) {
    SoftwareListModel model;
    const QList<AISoftwarePtr> items = sampleItems();
    model.setItems(items);
    ASSERT_EQ(model.rowCount(), 4);
    struct Case {
        int row;
        const char* display;
        const char* accessible;
        const char* status;
        const char* color;
    };
    // The screen reader's text is the shown name, a full-width comma and the status text, so a
    // status is never conveyed by colour alone.
    const Case cases[] = {
        {0, "Ollama", "Ollama，已安装", "已安装", "orange"},
        {1, "OpenClaw", "OpenClaw，运行中", "运行中", "green"},
        {2, "Hermes Agent", "Hermes Agent，未安装", "未安装", "gray"},
        {3, "Stable Diffusion", "Stable Diffusion，异常", "异常", "red"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        const QModelIndex index = model.index(c.row);
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(), QString::fromUtf8(c.display));
        EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(), QString::fromUtf8(c.accessible));
        EXPECT_EQ(index.data(SoftwareListModel::statusTextRole).toString(), QString::fromUtf8(c.status));
        EXPECT_EQ(index.data(SoftwareListModel::statusColorRole).toString(), QString::fromLatin1(c.color));
        EXPECT_EQ(index.data(SoftwareListModel::iconNameRole).toString(), QStringLiteral("cpu"));
    }
    EXPECT_EQ(model.rowOf("hermes"), 2);

    // A catalog name of any length shows as one bounded line; the search still sees all of it.
    const QString longName =
        QStringLiteral("Long ") + QString(100000, QChar(0x540D)) + QStringLiteral(" End");
    // The name is 5 + 100000 + 4 = 100009 characters long, and its last word lies far beyond the
    // cut.
    model.setItems({makeItem("long", longName, "", SoftwareCategory::tool)});
    const QString shown = model.index(0).data(Qt::DisplayRole).toString();
    EXPECT_EQ(shown.size(), DisplayText::lineLimit);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Long ")));
    // The ellipsis marks the cut, and the status still follows it, so shortening the name does not
    // cost the listener the status.
    EXPECT_TRUE(model.index(0).data(Qt::AccessibleTextRole).toString().endsWith(QStringLiteral("…，未安装")));
    // "end" occurs only after the cut and is written "End" there, so a match needs the full name
    // and a comparison that ignores case.
    EXPECT_TRUE(model.passes(0, QStringLiteral("end"), QStringLiteral("end"), std::nullopt));
    // Puts the four rows back for the lookups below: an unknown id gives -1, and row 4, one past
    // the last, gives null.
    model.setItems(items);
    EXPECT_EQ(model.rowOf("nothing"), -1);
    EXPECT_EQ(model.item(1), items[1]);
    EXPECT_EQ(model.item(4), nullptr);
}

TEST(SoftwareListModel, AStatusChangeUpdatesItsOwnRowOnly) {
    SoftwareListModel model;
    const QList<AISoftwarePtr> items = sampleItems();
    model.setItems(items);
    // Both spies are created after setItems, so the reset caused by filling the model is not
    // counted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    items[2]->setStatus(SoftwareStatus::installing);
    ASSERT_EQ(changed.size(), 1);
    // First and last row of the reported range are both 2, so a view repaints this row alone.
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 2);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 2);
    EXPECT_EQ(model.index(2).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Hermes Agent，安装中"));
    EXPECT_EQ(reset.size(), 0);

    // Items of an earlier list no longer reach the model.
    model.setItems({items[0]});
    // Drops whatever the new list itself reported. The old item is still alive in the local list
    // and can still emit, so silence afterwards shows that the model let go of it.
    changed.clear();
    items[2]->setStatus(SoftwareStatus::installed);
    EXPECT_EQ(changed.size(), 0);
    items[0]->setStatus(SoftwareStatus::running);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
}

// The shown ids of `filter` for each case, against the expected ones in list order.
struct FilterCase {
    const char* search;
    std::optional<SoftwareCategory> category;
    QStringList expected;
};

// One filter serves all cases, so its state carries over from case to case. Both search text and
// category are therefore set each time, even when empty.
void expectFiltered(const QList<AISoftwarePtr>& items, const QList<FilterCase>& cases) {
    SoftwareListModel model;
    model.setItems(items);
    SoftwareFilterModel filter(&model);
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.search);
        filter.setSearchText(QString::fromUtf8(c.search));
        filter.setCategory(c.category);
        // Rebuilds the expected ids in the order of the items, so a case may name them in any
        // order, as the one for " " does, while the filter's own order is still checked.
        QStringList inListOrder;
        for (const AISoftwarePtr& item : items)
            if (c.expected.contains(item->id()))
                inListOrder << item->id();
        EXPECT_EQ(ids(filter), inListOrder);
        // An expected id that no item has would silently drop out of the rebuilt list. Comparing
        // the counts makes such a typing error in a case fail.
        EXPECT_EQ(ids(filter).size(), c.expected.size());
    }
}

TEST(SoftwareFilterModel, KeepsTheRowsThatPassSearchAndCategoryInListOrder) {
    QList<AISoftwarePtr> items = sampleItems();
    // Tests caseless matching beyond ASCII. "σίσυφος" ends in a final sigma, whereas lowercasing
    // "ΣΊΣΥΦΟΣ" character by character ends in the ordinary one, so only case folding makes them
    // equal.
    items << makeItem("umlaut", "Größe Ärger", "ΣΊΣΥΦΟΣ studio", SoftwareCategory::tool);
    expectFiltered(items, {
                              {"", std::nullopt, {"ollama", "openclaw", "hermes", "sd", "umlaut"}},
                              {"ÄRGER", std::nullopt, {"umlaut"}},
                              {"σίσυφος", std::nullopt, {"umlaut"}},
                              {"STUDIO", std::nullopt, {"umlaut"}},
                              {"OPENCLAW", std::nullopt, {"openclaw"}},
                              {"grows", std::nullopt, {"hermes"}},
                              {"图像", std::nullopt, {"sd"}},
                              {" ", std::nullopt, {"hermes", "sd", "ollama", "openclaw", "umlaut"}},
                              {"", SoftwareCategory::framework, {"openclaw", "hermes"}},
                              {"ollama", SoftwareCategory::framework, {}},
                              {"", SoftwareCategory::tool, {"umlaut"}},
                              {"agent", SoftwareCategory::framework, {"hermes"}},
                          });
}

// Name and description are alternatives, but the category must hold as well: "openclaw" matches a
// name, yet gives nothing under the tool category. "MULTI-platform" and "对话" occur only in
// descriptions. The first item has no blank in either text, so " " leaves just "hermes".
TEST(SoftwareFilterModel, SearchesTheNameOrElseTheDescription) {
    expectFiltered({makeItem("openclaw", "OpenClaw", "开源AI对话框架", SoftwareCategory::framework),
                    makeItem("hermes", "Hermes Agent", "Self-improving agent with a multi-platform gateway",
                             SoftwareCategory::framework)},
                   {
                       {"", std::nullopt, {"openclaw", "hermes"}},
                       {"openclaw", std::nullopt, {"openclaw"}},
                       {"OPENclaw", std::nullopt, {"openclaw"}},
                       {"MULTI-platform", std::nullopt, {"hermes"}},
                       {"对话", std::nullopt, {"openclaw"}},
                       {"", SoftwareCategory::runtime, {}},
                       {"", SoftwareCategory::framework, {"openclaw", "hermes"}},
                       {"openclaw", SoftwareCategory::tool, {}},
                       {" ", std::nullopt, {"hermes"}}, // not trimmed: only texts with a blank match
                       {"zzz", std::nullopt, {}},
                   });
}
