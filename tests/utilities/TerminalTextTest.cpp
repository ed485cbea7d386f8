/*
 * Checks how raw terminal output becomes readable log text. Control sequences are removed first,
 * by clean() for a chunk on its own or by feed() for a stream, which keeps a sequence cut at a
 * chunk's end until later chunks complete it. append() then joins the result to a log and acts on
 * carriage returns, so a redrawn line replaces its earlier state. shown() gives the log as a
 * reader sees it, and finish() releases what is still held back.
 */
#include "utilities/TerminalText.h"

#include <QStringList>

#include <gtest/gtest.h>

using kavoro::TerminalText;

namespace {

const QString esc = QStringLiteral("\x1B");

// A move to column 1 and the erasing of a whole line become a carriage return, which append() acts
// on later. Of an unfinished sequence only the escape and its bracket go, so "a", escape, "[1;3"
// gives "a1;3".
TEST(TerminalText, RemovesControlSequences) {
    const struct {
        const char* name;
        QString chunk;
        QString cleaned;
    } cases[] = {
        {"colour", esc + "[1;32mok" + esc + "[0m\n", "ok\n"},
        {"cursor hidden and shown", esc + "[?25l│\n" + esc + "[?25h◇  done\n", "│\n◇  done\n"},
        {"erase to the end", "a" + esc + "[J" + esc + "[0K", "a"},
        {"column 1 starts the line afresh", "◒  Preparing" + esc + "[1G" + esc + "[J", "◒  Preparing\r"},
        {"bare column move", "x" + esc + "[G", "x\r"},
        {"erase the whole line", esc + "[2Kline", "\rline"},
        {"cursor up", "a" + esc + "[2A", "a"},
        {"window title", esc + "]0;openclaw" + QChar(7) + "text", "text"},
        {"title ended by ST", esc + "]2;t" + esc + "\\text", "text"},
        {"charset switch", esc + "(Bplain", "plain"},
        {"colour that lost its escape", "[32m绿色[0m", "绿色"},
        {"bell and backspace", QString("a") + QChar(7) + "b" + QChar(8), "ab"},
        {"plain brackets stay", "[plugins] [2Kx a [b]\n", "[plugins] [2Kx a [b]\n"},
        {"tabs and line breaks stay", "a\tb\r\n", "a\tb\r\n"},
        {"unfinished title at the end", "a" + esc + "]0;title", "a0;title"},
        {"unfinished colour at the end", "a" + esc + "[1;3", "a1;3"},
        {"escape inside a title", esc + "]0;t" + esc + "[31mred", "0;tred"},
        {"bracket before an escape", "[3" + esc + "[0mx", "[3x"},
        {"two escapes", esc + esc + "[2Kx", "\rx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TerminalText::clean(c.chunk), c.cleaned);
    }
}

// A return at the end of a chunk waits for what follows: a line feed keeps the line, other text
// replaces it. So "one\r" and then "\ntwo\r\n" give "one\ntwo\n".
TEST(TerminalText, RedrawnLinesKeepOnlyTheirLastState) {
    const struct {
        const char* name;
        QString before;
        QStringList chunks;
        QString log;
    } cases[] = {
        {"spinner frames in separate chunks",
         "▶ 步骤\n",
         {"◒  Preparing\r", "◐  Preparing.\r", "◓  Preparing..\r", "◇  Install failed\n"},
         "▶ 步骤\n◇  Install failed\n"},
        {"frames in one chunk", "", {"│\n◒  a\r◐  b\r◇  done\n"}, "│\n◇  done\n"},
        {"line feed after a return keeps the line", "", {"one\r", "\ntwo\r\n"}, "one\ntwo\n"},
        {"a return at the very start", "earlier\npartial", {"\rnew"}, "earlier\nnew"},
        {"a pending return before a header", "", {"frame\r", "\n▶ 下一步\n"}, "frame\n▶ 下一步\n"},
        {"nothing to redraw", "", {"a\n", "b"}, "a\nb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString log = c.before;
        for (const QString& chunk : c.chunks)
            TerminalText::append(log, chunk);
        EXPECT_EQ(log, c.log);
    }
    // A return still waiting at the end is not shown.
    QString log;
    TerminalText::append(log, "a\n◒  frame\r");
    EXPECT_EQ(TerminalText::shown(log), "a\n◒  frame");
    TerminalText::append(log, "◇  done");
    EXPECT_EQ(TerminalText::shown(log), "a\n◇  done");
}

TEST(TerminalText, ASequenceCutBetweenChunksLeavesNothingBehind) {
    const QString stream = "a" + esc + "[?25l│\n◒  x" + esc + "[1G" + esc + "[J◇  done" + esc + "]0;t" +
                           QChar(7) + esc + "[?25h\n";
    // Size 1 cuts between every two code units and so splits each sequence in the stream; the
    // larger sizes cut at other points.
    for (int size = 1; size <= 6; ++size) {
        SCOPED_TRACE(size);
        // One filter must serve the whole stream, because the held-back part lives in it between
        // calls.
        TerminalText filter;
        QString log;
        for (qsizetype i = 0; i < stream.size(); i += size)
            TerminalText::append(log, filter.feed(stream.mid(i, size)));
        EXPECT_EQ(log, "a│\n◇  done\n");
    }
    // Without the carry-over a cut sequence shows as text.
    QString log;
    TerminalText::append(log, TerminalText::clean(esc + "[?"));
    TerminalText::append(log, TerminalText::clean("25h"));
    EXPECT_EQ(log, "?25h");
}

TEST(TerminalText, AnUnfinishedSequenceHoldsBackABoundedAmount) {
    // A title that is never ended, then a gateway's log: past the bound the sequence is given
    // up and everything after its introducer shows, whatever the chunk size.
    QString lines;
    // These lines come to 6,690 characters, and the test needs that to exceed heldBackLimit.
    for (int i = 0; i < 400; ++i)
        lines += QStringLiteral("gateway line %1\n").arg(i);
    const QString stream = "start\n" + esc + "]0;gateway " + lines;
    for (const qsizetype size : {qsizetype(1), qsizetype(7), qsizetype(4096), stream.size()}) {
        SCOPED_TRACE(size);
        TerminalText filter;
        QString shown;
        for (qsizetype i = 0; i < stream.size(); i += size) {
            shown += filter.feed(stream.mid(i, size));
            ASSERT_LE(filter.heldBack(), TerminalText::heldBackLimit);
        }
        EXPECT_EQ(shown, "start\n0;gateway " + lines);
        // The title was given up earlier and its text already shown, so nothing is left to
        // release.
        EXPECT_EQ(filter.finish(), QString());
    }
    // Below the bound the sequence stays held back until the stream ends.
    TerminalText filter;
    EXPECT_EQ(filter.feed("a" + esc + "]0;short"), "a");
    // The count includes the introducer: escape, "]", "0", ";" and the five letters of "short"
    // make 9. finish() drops the first two of them.
    EXPECT_EQ(filter.heldBack(), 9);
    EXPECT_EQ(filter.finish(), "0;short");
}

TEST(TerminalText, PlainChunksComeBackUnchanged) {
    TerminalText filter;
    const QString chunk = QString::fromUtf8("plain output, 中文 and tabs\t\r\n");
    const QString result = filter.feed(chunk);
    EXPECT_EQ(result, chunk);
    // Equal text would not prove this; the result must share the chunk's own buffer.
    EXPECT_TRUE(result.isSharedWith(chunk)) << "no copy of a chunk without control characters";
}

} // namespace
