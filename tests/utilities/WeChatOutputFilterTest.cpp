/*
 * Checks how raw terminal output of a login command becomes text for display and a verdict on
 * whether the login went through. loginChunk strips colour codes, drops noise and blank chunks,
 * and looks for a success phrase in what remains. Output arrives in arbitrary pieces, so
 * loginContext carries the end of the earlier text into the next loginChunk call. The tests are
 * tables of cases run through static functions; what one chunk leaves for the next is passed by
 * the caller.
 */
#include "utilities/WeChatOutputFilter.h"

#include <gtest/gtest.h>

using kavoro::WeChatOutputFilter;

namespace {

const QString esc = QStringLiteral("\x1B");

// A sequence that still has its escape is removed even when it ends in another letter, such as A.
// Without the escape, `[32m` is removed but `[2K` stays, because ordinary text such as `[plugins]`
// opens with a bracket too.
TEST(WeChatOutputFilter, RemovesColourCodes) {
    const struct {
        const char* name;
        QString chunk;
        QString cleaned;
    } cases[] = {
        {"with escape", esc + QStringLiteral("[1;32mconfirmed") + esc + QStringLiteral("[0m\n"),
         QStringLiteral("confirmed\n")},
        {"other final letter", esc + QStringLiteral("[1mline") + esc + QStringLiteral("[A"),
         QStringLiteral("line")},
        {"escape lost", QStringLiteral("[32m绿色[0m"), QStringLiteral("绿色")},
        {"bare bracket before other letter stays", QStringLiteral("[2Kx"), QStringLiteral("[2Kx")},
        {"plugin tag stays", QStringLiteral("[plugins] x"), QStringLiteral("[plugins] x")},
        {"no codes", QStringLiteral("  a [b] \n"), QStringLiteral("  a [b] \n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WeChatOutputFilter::removeColourCodes(c.chunk), c.cleaned);
        // plainChunk has to agree with removeColourCodes on these inputs, which also means that
        // neither trims the spaces and newline of the last row.
        EXPECT_EQ(WeChatOutputFilter::plainChunk(c.chunk), c.cleaned);
    }
}

TEST(WeChatOutputFilter, LoginChunks) {
    const QString qr = QStringLiteral("█▀▀▀▀▀█ ▄▀▄▀ █▀▀▀▀▀█\n█ ███ █ ▀█▄█ █ ███ █\n");
    const struct {
        const char* name;
        QString chunk;
        bool kept;
        // Compared for kept chunks; in the rows that expect a drop it is a placeholder.
        QString text;
        bool successful;
    } cases[] = {
        {"qr code", qr, true, qr, false},
        {"plugins tag in colour",
         esc + QStringLiteral("[36m[plugins]") + esc + QStringLiteral("[0m loaded\n"),
         false,
         {},
         false},
        {"qr with plugin chatter dropped whole", qr + QStringLiteral("[PLUGINS] x\n"), false, {}, false},
        {"plugins.allow", QStringLiteral("Plugins.Allow is empty\n"), false, {}, false},
        {"discovered non-bundled", QStringLiteral("Discovered Non-Bundled plugin\n"), false, {}, false},
        {"blank", QStringLiteral("  \n\t\n"), false, {}, false},
        {"only colour codes", esc + QStringLiteral("[0m\n"), false, {}, false},
        {"connected", QStringLiteral("连接成功\n"), true, QStringLiteral("连接成功\n"), true},
        {"login success any case", QStringLiteral("Login SUCCESS!\n"), true,
         QStringLiteral("Login SUCCESS!\n"), true},
        {"confirmed in colour", esc + QStringLiteral("[1;32mCONFIRMED") + esc + QStringLiteral("[0m\n"), true,
         QStringLiteral("CONFIRMED\n"), true},
        {"confirmed, escape lost", QStringLiteral("[32mconfirmed[0m"), true, QStringLiteral("confirmed"),
         true},
        {"scanned", QStringLiteral("扫码成功"), true, QStringLiteral("扫码成功"), true},
        {"logged in, untrimmed", QStringLiteral("  登录成功  \n"), true, QStringLiteral("  登录成功  \n"),
         true},
        {"first half of a split phrase", QStringLiteral("login suc"), true, QStringLiteral("login suc"),
         false},
        {"second half of a split phrase", QStringLiteral("cess\n"), true, QStringLiteral("cess\n"), false},
        {"other text", QStringLiteral("等待扫码\n"), true, QStringLiteral("等待扫码\n"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Called without a context, so each chunk is judged by itself. That is why both halves of
        // the split phrase expect no success here. In the coloured CONFIRMED row the m of the code
        // stands right before the phrase, so it becomes a whole word once the code is gone.
        const auto result = WeChatOutputFilter::loginChunk(c.chunk);
        EXPECT_EQ(result.kept, c.kept);
        if (c.kept) {
            EXPECT_EQ(result.text, c.text);
        }
        EXPECT_EQ(result.successful, c.successful);
    }
}

// A phrase counts as a whole word, and not where its clause says it has not happened (yet).
TEST(WeChatOutputFilter, SuccessPhraseAsAWholeWordAndNotNegated) {
    // A negation reaches as far as its clause: the comma in "Do not close this window, confirmed"
    // and the full stop in "not scanned yet. confirmed" end it, while "scan not yet confirmed" has
    // no such break. A Chinese character before an English phrase leaves it a whole word, but the
    // "un" of "unconfirmed" does not.
    const struct {
        const char* text;
        bool success;
    } cases[] = {
        {"confirmed\n", true},
        {"Login confirmed.", true},
        {"Scan CONFIRMED, logging in", true},
        {"扫码confirmed", true},
        {"login success!", true},
        {"已连接成功", true},
        {"登录成功，正在启动", true},
        {"Do not close this window, confirmed", true},
        {"not scanned yet. confirmed", true},
        {"has been confirmed", true},
        {"not confirmed", false},
        {"Not Confirmed", false},
        {"waiting to be confirmed", false},
        {"scan not yet confirmed", false},
        {"has not been confirmed", false},
        {"isn't confirmed", false},
        {"no login success yet", false},
        {"unconfirmed", false},
        {"reconfirmed", false},
        {"confirmedness", false},
        {"login successful", false},
        {"未登录成功", false},
        {"没有连接成功", false},
        {"尚未扫码成功", false},
        {"是否登录成功", false},
        {"等待扫码成功", false},
        {"等待扫码", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WeChatOutputFilter::holdsSuccessPhrase(QString::fromUtf8(c.text)), c.success);
        const auto chunk = WeChatOutputFilter::loginChunk(QString::fromUtf8(c.text));
        // A negated or pending phrase withholds the success but does not drop the chunk.
        EXPECT_TRUE(chunk.kept);
        EXPECT_EQ(chunk.successful, c.success);
    }
}

// The success test sees the end of the earlier output: a split phrase counts, and so does a
// negation in the chunk before; a phrase that ended earlier does not count again.
TEST(WeChatOutputFilter, SuccessPhraseAcrossChunks) {
    // A newline between the chunks ends a negation: "not\n" then "confirmed" succeeds, "not " then
    // "confirmed" does not.
    const struct {
        const char* before;
        const char* chunk;
        bool success;
    } cases[] = {
        {"login suc", "cess\n", true},  {"等待扫码\nlogin", " success", true},  {"not\n", "confirmed", true},
        {"not ", "confirmed\n", false}, {"waiting to be", " confirmed", false}, {"un", "confirmed", false},
        {"尚未", "登录成功", false},    {"confirmed\n", "next\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + "|" + c.chunk);
        const auto earlier = WeChatOutputFilter::loginChunk(QString::fromUtf8(c.before));
        // The context is built from the filtered text of the earlier chunk, not from its raw form.
        const QString context = WeChatOutputFilter::loginContext(QString(), earlier.text);
        EXPECT_EQ(WeChatOutputFilter::loginChunk(QString::fromUtf8(c.chunk), context).successful, c.success);
    }
    // Only the last line is kept, and only its end.
    EXPECT_EQ(WeChatOutputFilter::loginContext(QStringLiteral("a\nb"), QStringLiteral("c")),
              QStringLiteral("bc"));
    // One unbroken line of 1000 characters is cut to 256, so the context stays bounded however
    // long the output runs.
    EXPECT_EQ(WeChatOutputFilter::loginContext(QString(), QString(1000, QLatin1Char('x'))).size(), 256);
}

} // namespace
