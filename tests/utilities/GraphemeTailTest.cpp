#include "utilities/GraphemeTail.h"

#include <gtest/gtest.h>

namespace kavoro {
namespace {

TEST(GraphemeTail, CountsClustersNotCodeUnits) {
    struct Case {
        const char* name;
        QString text;
        qsizetype count;
        QString tail;
        bool whole;
    };
    const QString flag = QStringLiteral("🇨🇳");                   // two regional indicators
    const QString family = QStringLiteral("👨‍👩‍👧"); // ZWJ sequence
    const QString accent = QStringLiteral("e\u0301");            // e + combining acute
    const Case cases[] = {
        {"empty", QString(), 3, QString(), true},
        {"shorter", QStringLiteral("ab"), 3, QStringLiteral("ab"), true},
        {"exact", QStringLiteral("abc"), 3, QStringLiteral("abc"), true},
        {"longer", QStringLiteral("abcd"), 3, QStringLiteral("bcd"), false},
        {"emoji counts once", QStringLiteral("ab😀"), 2, QStringLiteral("b😀"), false},
        {"flag counts once", QStringLiteral("x") + flag + flag, 2, flag + flag, false},
        {"zwj sequence", QStringLiteral("ab") + family, 2, QStringLiteral("b") + family, false},
        {"combining mark", QStringLiteral("ab") + accent, 2, QStringLiteral("b") + accent, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GraphemeTail::Cut cut = GraphemeTail::lastCharacters(c.text, c.count);
        EXPECT_EQ(QStringView(c.text).mid(cut.start).toString(), c.tail);
        EXPECT_EQ(cut.whole, c.whole);
    }
}

TEST(GraphemeTail, LongTextsNeedingAWiderWindowAndRunsOfFlags) {
    // 3,000 combining marks on one base letter are one character: the window must grow.
    const QString heavy = QStringLiteral("a") + QString(3000, QChar(0x0301));
    const QString text = QStringLiteral("xyz") + heavy + QStringLiteral("b");
    EXPECT_EQ(GraphemeTail::tail(text, 2).toString(), heavy + QStringLiteral("b"));
    EXPECT_EQ(GraphemeTail::count(text), 5);

    // A run of 101 flags' halves: pairs are counted from the start of the run.
    QString flags = QStringLiteral("-");
    const QString ri = QStringLiteral("🇦");
    for (int i = 0; i < 101; ++i)
        flags += ri;
    // 50 pairs then one lone indicator at the end.
    EXPECT_EQ(GraphemeTail::tail(flags, 1).toString(), ri);
    EXPECT_EQ(GraphemeTail::tail(flags, 2).toString(), ri + ri + ri);

    // Plain long text: the cut lands exactly `count` characters from the end.
    QString big;
    for (int i = 0; i < 20000; ++i)
        big += QChar('a' + i % 26);
    const GraphemeTail::Cut cut = GraphemeTail::lastCharacters(big, 6000);
    EXPECT_EQ(cut.start, 14000);
    EXPECT_FALSE(cut.whole);
}

} // namespace
} // namespace kavoro
