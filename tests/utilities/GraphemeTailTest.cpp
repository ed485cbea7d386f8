#include "utilities/GraphemeTail.h"

#include <gtest/gtest.h>

#include <QList>
#include <QTextBoundaryFinder>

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
        {"CR LF counts once", QStringLiteral("ab\r\n\r\n"), 2, QStringLiteral("\r\n\r\n"), false},
        {"a lone CR and LF count twice", QStringLiteral("ab\n\r"), 2, QStringLiteral("\n\r"), false},
        {"a prepended mark joins the next",
         QStringLiteral("x\u0600"
                        "12"),
         2,
         QStringLiteral("\u0600"
                        "12"),
         false},
        {"plain text after a wide character", QStringLiteral("中ab"), 2, QStringLiteral("ab"), false},
        {"a mark stops the plain count", QStringLiteral("ab") + accent + QStringLiteral("cd"), 3,
         accent + QStringLiteral("cd"), false},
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

// Where the last `count` characters begin, read off the boundaries of the whole text.
qsizetype referenceStart(const QString& text, qsizetype count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    QList<qsizetype> boundaries{0};
    for (qsizetype p = finder.toNextBoundary(); p > 0; p = finder.toNextBoundary())
        boundaries.append(p);
    const qsizetype characters = boundaries.size() - 1;
    return characters <= count ? 0 : boundaries[characters - count];
}

// Marks before an emoji, long enough that the window's left context starts among them, or
// inside the emoji's surrogate pair: the cut is where the whole text has its boundary, and
// never between the halves of a pair.
TEST(GraphemeTail, ACutInsideRunsOfMarksBeforeEmojiIsTheWholeTextsBoundary) {
    const QString mark(QChar(0x0301));
    const QString emoji = QStringLiteral("😀");
    const QString zwj(QChar(0x200D));
    const QString supplementaryMark = QStringLiteral("\U0001D165"); // a combining stem, two code units
    struct Case {
        const char* name;
        QString text;
    };
    const Case cases[] = {
        {"joined emoji with marks between", emoji + mark.repeated(100) + zwj + emoji},
        {"joined emoji after lines",
         QStringLiteral("x\r\n") + emoji + mark.repeated(120) + zwj + emoji + mark},
        {"supplementary marks", QStringLiteral("a") + supplementaryMark.repeated(90) + zwj + emoji},
        {"marks on an emoji then text", emoji + mark.repeated(70) + QStringLiteral("abc")},
        {"emoji after a long run of marks",
         QStringLiteral("b") + mark.repeated(150) + emoji + QStringLiteral("a")},
    };
    for (const Case& c : cases) {
        for (qsizetype pad = 0; pad < 24; ++pad) {
            // Padding at the end moves the window's edge across every code unit of the text.
            const QString text = QStringLiteral("start ") + c.text + QString(pad, QLatin1Char('z'));
            for (qsizetype count : {1, 2, 3, 5, 8}) {
                SCOPED_TRACE(testing::Message() << c.name << ", padding " << pad << ", count " << count);
                const GraphemeTail::Cut cut = GraphemeTail::lastCharacters(text, count);
                EXPECT_EQ(cut.start, referenceStart(text, count));
                if (cut.start > 0 && cut.start < text.size()) {
                    EXPECT_FALSE(text[cut.start].isLowSurrogate());
                }
            }
        }
    }
}

// Qt's boundary finder reports a boundary inside a surrogate pair when a control character and
// a Khmer vowel sign follow it: no tail starts there, and the pair counts as one character.
TEST(GraphemeTail, NeverStartsInsideASurrogatePairTheBoundaryFinderSplits) {
    const QString text = QString::fromUtf8("\xf0\x9f\x80\x90\x02\xe1\x9f\x80\xef\xbf\xbd\xef\xbf\xbd");
    ASSERT_TRUE(text[1].isLowSurrogate());
    for (qsizetype count = 1; count <= 6; ++count) {
        SCOPED_TRACE(count);
        const GraphemeTail::Cut cut = GraphemeTail::lastCharacters(text, count);
        EXPECT_FALSE(GraphemeTail::splitsSurrogatePair(text, cut.start));
        EXPECT_EQ(cut.start, count >= 5 ? 0 : text.size() - count);
    }
    EXPECT_EQ(GraphemeTail::count(text), 5);
}

} // namespace
} // namespace kavoro
