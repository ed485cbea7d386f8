/*
 * Checks the pure functions that turn dashboard figures into what is drawn: the figure cards, the
 * columns of the usage chart and the software tiles. The tests pass in plain values and compare
 * the returned structures, including the names read out for accessibility, so neither a window nor
 * a service is needed. The texts, symbols and colours are written out here, so changing one in the
 * code means changing it here too.
 */
#include "viewmodels/DashboardContent.h"

#include "support/SoftwareFields.h"

#include "models/AISoftware.h"

#include <gtest/gtest.h>

namespace kavoro {
namespace {

using Content = DashboardContent;

// The day starts at local midnight, so the date label gives the same day in every time zone.
DailyUsage row(int month, int day, qint64 count) {
    DailyUsage r;
    r.date = QDate(2024, month, day).startOfDay(Qt::LocalTime);
    r.count = count;
    return r;
}

TEST(DashboardContent, FigureCards) {
    DashboardStats stats;
    stats.installedCount = 12345;
    stats.runningCount = 3;
    stats.tokenBalance = 2500000;
    stats.usedToday = 999;
    using Card = Content::StatusCard;
    EXPECT_EQ(Content::cards(stats),
              (QList<Card>{
                  {"已安装软件", "12345", "checkmark.circle.fill", NamedColor::blue},
                  {"运行中", "3", "play.circle.fill", NamedColor::green},
                  {"Token 余额", "2.5M", "bitcoinsign.circle.fill", NamedColor::orange},
                  {"今日消耗", "999", "flame.fill", NamedColor::red},
              }));
    EXPECT_EQ(Content::cards(stats)[2].accessibleName(), QStringLiteral("Token 余额：2.5M"));

    // The unit is chosen from the raw count before rounding: 999999 is below a million, so it is
    // divided by 1000 and rounds to "1000.0K" instead of moving up to "1.0M".
    const struct {
        qint64 tokens;
        const char* text;
    } abbreviations[] = {{0, "0"}, {999, "999"}, {1000, "1.0K"}, {999999, "1000.0K"}, {1000000, "1.0M"}};
    for (const auto& a : abbreviations) {
        SCOPED_TRACE(a.tokens);
        DashboardStats s;
        s.tokenBalance = a.tokens;
        s.usedToday = a.tokens;
        // The same number goes into a count of programs, so the abbreviated and the full form are
        // compared for equal input.
        s.installedCount = a.tokens;
        const QList<Card> cards = Content::cards(s);
        EXPECT_EQ(cards[2].value, QString::fromUtf8(a.text));
        EXPECT_EQ(cards[3].value, QString::fromUtf8(a.text));
        // Counts of programs are never abbreviated.
        EXPECT_EQ(cards[0].value, QString::number(a.tokens));
    }
}

// The height is 140 times count over maximum, but not less than 4. So 40 of 1000 gives 5.6, while
// 1 of 1000 would give 0.14 and is raised to 4. When every day is zero the maximum is zero too,
// and the result must still be 4 rather than the outcome of a division by zero.
TEST(DashboardContent, BarHeights) {
    const struct {
        const char* name;
        qint64 count;
        qint64 maximum;
        qreal height;
    } cases[] = {
        {"the week's maximum is full height", 1500, 1500, 140},
        {"half the maximum", 750, 1500, 70},
        {"a day without use", 0, 1500, 4},
        {"every day zero", 0, 0, 4},
        {"a sliver stays visible", 1, 1000, 4},
        {"just above the minimum", 40, 1000, 5.6},
        {"large counts", 5000000000LL, 10000000000LL, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(Content::barHeight(c.count, c.maximum), c.height);
    }
}

TEST(DashboardContent, UsageColumns) {
    EXPECT_TRUE(Content::usageColumns({}).isEmpty());
    EXPECT_EQ(Content::emptyUsageText(), QStringLiteral("暂无用量数据"));

    // The largest count, 1500, sets the scale: 750 is half of it and gets 70, and 0 gets the
    // minimum of 4.
    const QList<Content::UsageColumn> columns =
        Content::usageColumns({row(5, 1, 1500), row(5, 2, 750), row(5, 3, 0)});
    using Column = Content::UsageColumn;
    EXPECT_EQ(columns,
              (QList<Column>{{"1.5K", 140, "05/01", 1500}, {"750", 70, "05/02", 750}, {"0", 4, "05/03", 0}}));
    // The accessible name gives the full count, where the visible label is shortened to 1.5K.
    EXPECT_EQ(columns[0].accessibleName(), QStringLiteral("05/01：1500 Token"));

    // A week without use: seven short bars, each labelled 0.
    QList<DailyUsage> zeros;
    for (int day = 1; day <= 7; ++day)
        zeros << row(5, day, 0);
    const QList<Column> flat = Content::usageColumns(zeros);
    ASSERT_EQ(flat.size(), 7);
    for (const Column& c : flat) {
        // Compared with the named constant, so this check follows a change of the minimum, while
        // the table in BarHeights pins its value.
        EXPECT_EQ(c.barHeight, Content::shortestBar);
        EXPECT_EQ(c.valueText, QStringLiteral("0"));
    }

    // The maximum is found wherever it is, and the order of the rows is kept.
    const QList<Column> descending =
        Content::usageColumns({row(12, 31, 200), row(12, 30, 800), row(1, 1, 400)});
    // The maximum is 800, in the second row: 200 / 800 * 140 = 35, and 400 / 800 * 140 = 70.
    EXPECT_EQ(descending[0].barHeight, 35);
    EXPECT_EQ(descending[1].barHeight, 140);
    EXPECT_EQ(descending[2].barHeight, 70);
    EXPECT_EQ(descending[2].dateText, QStringLiteral("01/01"));
}

TEST(DashboardContent, TilesFollowTheSharedStatusDisplay) {
    using S = SoftwareStatus;
    const struct {
        S status;
        const char* text;
        NamedColor color;
    } cases[] = {
        {S::notInstalled, "未安装", NamedColor::gray}, {S::installed, "已安装", NamedColor::orange},
        {S::running, "运行中", NamedColor::green},     {S::stopped, "已停止", NamedColor::orange},
        {S::installing, "安装中", NamedColor::blue},   {S::uninstalling, "卸载中", NamedColor::blue},
        {S::upgrading, "升级中", NamedColor::blue},    {S::error, "异常", NamedColor::red},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        test::SoftwareFields f;
        f.id = QStringLiteral("ollama");
        f.name = QStringLiteral("Ollama");
        f.iconName = QStringLiteral("cpu");
        // The tile expected below carries the icon name and no URL, even though the program has
        // one.
        f.iconURL = QStringLiteral("https://example.com/icon.png");
        f.status = c.status;
        const Content::SoftwareTile tile = Content::tile(*test::makeSoftware(f));
        EXPECT_EQ(tile, (Content::SoftwareTile{"Ollama", "cpu", QString::fromUtf8(c.text), c.color}));
        EXPECT_EQ(tile.accessibleName(), QStringLiteral("Ollama：") + QString::fromUtf8(c.text));
    }
}

TEST(DashboardContent, ACatalogNameIsShownBounded) {
    test::SoftwareFields f;
    f.id = QStringLiteral("x");
    f.name = QString(100000, QLatin1Char('n'));
    const Content::SoftwareTile tile = Content::tile(*test::makeSoftware(f));
    // The limit includes the ellipsis, so 119 characters of the name remain in front of it.
    EXPECT_EQ(tile.name.size(), 120);
    EXPECT_TRUE(tile.name.endsWith(QChar(0x2026)));
}

} // namespace
} // namespace kavoro
