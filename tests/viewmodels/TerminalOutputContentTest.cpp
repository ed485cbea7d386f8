/*
 * Checks how raw terminal output becomes what the pane shows: the shortened text, the progress
 * read from curl's meter, whether a bar appears and the percent label. The functions tested take
 * their input as arguments and need no setup, so most tests are tables of a name, an output and
 * the expected result. Three limits recur: 6000 characters shown, 400 searched for a meter line
 * and 100 searched for a closing marker. Characters means whole code points, which is why emoji,
 * two UTF-16 units each, appear in the boundary cases.
 */
#include "viewmodels/TerminalOutputContent.h"

#include <gtest/gtest.h>

#include <clocale>

namespace kavoro {
namespace {

using T = TerminalOutputContent;

// Counts pieces, not code units: 6000 emoji make a string whose size() is 12000. Zero or a
// negative count gives an empty string.
QString repeat(const QString& piece, int times) {
    QString s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

// A curl meter line with `percent` in the first column and `time` in the ninth (total time).
QString meter(const QString& percent, const QString& time = QStringLiteral("0:00:09")) {
    // Twelve fields in all. The third is always 45, so a parser that read it instead of the first
    // would fail for the lines with another percentage.
    return percent + QStringLiteral("  100M   45  45.0M    0     0  5120k      0  ") + time +
           QStringLiteral("  0:00:04  0:00:05 5200k");
}

TEST(TerminalOutputContent, DisplayedText) {
    struct Case {
        const char* name;
        QString output;
        QString shown;
    };
    const QString six = repeat(QStringLiteral("x"), 6000);
    // 6001 characters in 12001 code units. Exactly the leading "a" has to go; counting code units
    // would keep only half of the emoji.
    const QString emojiCut = QStringLiteral("a") + repeat(QStringLiteral("😀"), 6000);
    // 6000 characters are the limit: that many are shown whole, and one more leaves the last 6000
    // behind "...", which is added on top of the limit.
    const Case cases[] = {
        {"empty shows the placeholder", QString(), QStringLiteral("等待输出...")},
        {"short output unchanged", QStringLiteral("hello\r\nworld"), QStringLiteral("hello\r\nworld")},
        {"exactly 6000 shown whole", six, six},
        {"6001 drops the first", QStringLiteral("A") + six, QStringLiteral("...\n") + six},
        {"6000 emoji are 6000 characters", repeat(QStringLiteral("😀"), 6000),
         repeat(QStringLiteral("😀"), 6000)},
        {"the cut keeps whole emoji", emojiCut, QStringLiteral("...\n") + repeat(QStringLiteral("😀"), 6000)},
        {"markup shown verbatim", QStringLiteral("<b>\x1b[31mred</b>"), QStringLiteral("<b>\x1b[31mred</b>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(T::displayedText(c.output), c.shown);
    }
}

TEST(TerminalOutputContent, CurlProgressAndBar) {
    struct Case {
        const char* name;
        QString output;
        std::optional<double> progress;
        bool bar;
    };
    // The two heading lines that curl prints first. They must not be taken for a meter line.
    const QString header = QStringLiteral("  % Total    % Received % Xferd  Average Speed   Time    Time     "
                                          "Time  Current\n                                 Dload  Upload   "
                                          "Total   Spent    Left  Speed\n");
    // Progress and bar are separate answers: a success or failure marker near the end hides the
    // bar while the progress is still found. In the last case 229 characters follow the marker's
    // line (150 + 1 + 78), so it is outside the last 100 but within the last 400.
    const Case cases[] = {
        {"empty", QString(), std::nullopt, false},
        {"meter line 45", header + meter(QStringLiteral("45")), 0.45, true},
        {"carriage-return updates take the last",
         header + meter(QStringLiteral("10")) + QStringLiteral("\r") + meter(QStringLiteral("45")) +
             QStringLiteral("\r"),
         0.45, true},
        {"other output after the meter line",
         meter(QStringLiteral("45")) + QStringLiteral("\nunpacking files\n"), 0.45, true},
        {"meter line beyond the last 400",
         meter(QStringLiteral("45")) + QStringLiteral("\n") + repeat(QStringLiteral("y"), 400), std::nullopt,
         false},
        {"100 is a full bar", meter(QStringLiteral("100")), 1.0, true},
        {"0 is an empty bar", meter(QStringLiteral("0")), 0.0, true},
        {"only 8 fields", QStringLiteral("45 100M 45 45.0M 0 0 5120k 0:00:09"), std::nullopt, false},
        {"101 does not count", meter(QStringLiteral("101")), std::nullopt, false},
        {"-1 does not count", meter(QStringLiteral("-1")), std::nullopt, false},
        {"percent sign after the number", meter(QStringLiteral("45%")), std::nullopt, false},
        {"inf and nan do not count",
         meter(QStringLiteral("inf")) + QStringLiteral("\n") + meter(QStringLiteral("nan")), std::nullopt,
         false},
        {"ninth field without a colon", meter(QStringLiteral("45"), QStringLiteral("--")), std::nullopt,
         false},
        {"dashes and colons count", meter(QStringLiteral("7"), QStringLiteral("--:--:--")), 0.07, true},
        {"a bad last line falls back to the one before",
         meter(QStringLiteral("30")) + QStringLiteral("\n") + meter(QStringLiteral("101")), 0.30, true},
        {"CR LF gives an empty line between", meter(QStringLiteral("62")) + QStringLiteral("\r\n"), 0.62,
         true},
        {"decimal first field", meter(QStringLiteral("12.5")), 0.125, true},
        {"success marker hides the bar", meter(QStringLiteral("100")) + QStringLiteral("\n✅ 安装完成\n"), 1.0,
         false},
        {"failure marker hides the bar", meter(QStringLiteral("45")) + QStringLiteral("\n❌ 安装失败\n"), 0.45,
         false},
        {"cancel marker does not", meter(QStringLiteral("45")) + QStringLiteral("\n⚠️ 已取消\n"), 0.45,
         true},
        {"a marker further back than 100 does not hide",
         QStringLiteral("✅\n") + repeat(QStringLiteral("z"), 150) + QStringLiteral("\n") +
             meter(QStringLiteral("45")),
         0.45, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto progress = T::curlProgress(c.output);
        // Ends the whole test on a mismatch, so the remaining cases do not run; past it, both
        // values are present or both are missing.
        ASSERT_EQ(progress.has_value(), c.progress.has_value());
        if (progress) {
            EXPECT_DOUBLE_EQ(*progress, *c.progress);
        }
        EXPECT_EQ(T::showsProgressBar(c.output), c.bar);
    }
}

TEST(TerminalOutputContent, TailIsCountedInCharactersAndCutByCount) {
    // Line, line feed and emoji make exactly 400 characters (but many more code units): the
    // whole meter line is inside the tail.
    const QString line = meter(QStringLiteral("45"));
    // The meter line has 78 characters, so 78 + 1 + 321 emoji make 400, in 721 code units.
    const QString output = line + QStringLiteral("\n") + repeat(QStringLiteral("😀"), 399 - int(line.size()));
    EXPECT_EQ(T::curlProgress(output), 0.45);
    // One more emoji cuts the "4" off: the rest of the line is tested like any other.
    EXPECT_EQ(T::curlProgress(output + QStringLiteral("😀")), 0.05);
}

TEST(TerminalOutputContent, PercentTextAndCLocaleParsing) {
    // 0.125 is exactly 12.5 percent and must give 12, so rounding halves up would fail here, just
    // as bare truncation would fail for 29 below.
    EXPECT_EQ(T::percentText(0.45), QStringLiteral("45%"));
    EXPECT_EQ(T::percentText(1.0), QStringLiteral("100%"));
    EXPECT_EQ(T::percentText(0.0), QStringLiteral("0%"));
    EXPECT_EQ(T::percentText(0.125), QStringLiteral("12%"));
    // 29 / 100 * 100 is 28.999… in binary; the meter said 29.
    EXPECT_EQ(T::percentText(*T::curlProgress(meter(QStringLiteral("29")))), QStringLiteral("29%"));
    // Another value whose product with 100 falls just short in binary, at 56.999…
    EXPECT_EQ(T::percentText(*T::curlProgress(meter(QStringLiteral("57")))), QStringLiteral("57%"));

    // A decimal comma locale does not change the meter's syntax.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that the pointer refers to.
    const std::string saved = previous ? previous : "C";
    // Returns null where this locale is not installed; the two checks are then left out without
    // failing the test.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_EQ(T::curlProgress(meter(QStringLiteral("12.5"))), 0.125);
        EXPECT_EQ(T::curlProgress(meter(QStringLiteral("12,5"))), std::nullopt);
    }
    // The locale belongs to the whole process, so later tests in this program would otherwise run
    // with the decimal comma.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

} // namespace
} // namespace kavoro
