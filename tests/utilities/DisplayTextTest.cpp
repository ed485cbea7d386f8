/*
 * Checks that a text cut for display stays within a limit counted in visible characters, and that
 * cutting stays quick however large the text is. The first test compares exact results for small
 * texts. The second cannot list its results, so it checks properties of them, using GraphemeTail
 * to count characters independently of the cut.
 */
#include "utilities/DisplayText.h"

#include "utilities/GraphemeTail.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using kavoro::DisplayText;
using kavoro::GraphemeTail;

namespace {

TEST(DisplayText, BoundsCharactersNotCodeUnits) {
    const QString emoji = QStringLiteral("😀");
    const QString accent = QStringLiteral("e\u0301");
    const QString flag = QStringLiteral("🇨🇳");
    const QString dots(DisplayText::ellipsis);
    struct Case {
        const char* name;
        QString text;
        qsizetype limit;
        QString shown;
    };
    // The ellipsis takes one place of the limit: "abcdef" with limit 5 keeps four letters and the
    // dots, and with limit 1 only the dots remain. Text that fits exactly gets no dots.
    const Case cases[] = {
        {"empty", QString(), 5, QString()},
        {"shorter", QStringLiteral("abc"), 5, QStringLiteral("abc")},
        {"exactly the limit", QStringLiteral("abcde"), 5, QStringLiteral("abcde")},
        {"one more", QStringLiteral("abcdef"), 5, QStringLiteral("abcd") + dots},
        {"emoji up to the limit", emoji.repeated(5), 5, emoji.repeated(5)},
        {"emoji past the limit", emoji.repeated(6), 5, emoji.repeated(4) + dots},
        {"marks stay on their letter", accent.repeated(6), 5, accent.repeated(4) + dots},
        {"flags stay whole", flag.repeated(6), 5, flag.repeated(4) + dots},
        {"lines count as characters", QStringLiteral("a\nb\nc\n"), 5, QStringLiteral("a\nb\n") + dots},
        {"a limit of one", QStringLiteral("ab"), 1, dots},
        // Qt's boundary finder splits this pair (a control and a Khmer sign follow it).
        {"a pair the boundary finder splits", QString::fromUtf8("\xf0\x9f\x80\x90\x02\xe1\x9f\x80xy"), 2,
         QString::fromUtf8("\xf0\x9f\x80\x90") + dots},
        {"no room at all", QStringLiteral("ab"), 0, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DisplayText::bounded(c.text, c.limit), c.shown);
    }
}

// Hostile texts: megabytes of one character, a letter with a million marks, a million emoji.
TEST(DisplayText, AHostileTextCostsWhatTheBoundCostsAndIsNeverCutInsideAPair) {
    const QString emoji = QStringLiteral("😀");
    struct Case {
        const char* name;
        QString text;
    };
    const Case cases[] = {
        {"16 M letters", QString(16 * 1024 * 1024, QLatin1Char('x'))},
        {"a million marks on one letter", QStringLiteral("a") + QString(1000000, QChar(0x0301))},
        {"a million emoji", emoji.repeated(1000000)},
        {"an emoji with a million modifiers", emoji + QStringLiteral("🏽").repeated(1000000)},
        {"a million lone halves", QString(1000000, QChar(0xD83D))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (qsizetype limit : {DisplayText::lineLimit, DisplayText::paragraphLimit}) {
            QElapsedTimer timer;
            timer.start();
            const QString shown = DisplayText::bounded(c.text, limit);
            EXPECT_LT(timer.elapsed(), 50);
            ASSERT_FALSE(shown.isEmpty());
            EXPECT_EQ(shown.back(), DisplayText::ellipsis);
            EXPECT_LE(GraphemeTail::count(shown), limit);
            // Characters alone do not bound the size, since one letter can carry a million marks.
            // The result may therefore hold eight code units for each character allowed, 64 more,
            // and one for the ellipsis.
            EXPECT_LE(shown.size(), limit * 8 + 64 + 1);
            // The ellipsis is a single code unit, so removing one leaves the part taken from the
            // text.
            const QString kept = shown.chopped(1);
            ASSERT_FALSE(kept.isEmpty());
            EXPECT_TRUE(c.text.startsWith(kept));
            // Ending on a high half is wrong only if its low half came next; the text of lone
            // halves may end on one.
            EXPECT_FALSE(kept.back().isHighSurrogate() && c.text[kept.size()].isLowSurrogate());
        }
    }
}

} // namespace
