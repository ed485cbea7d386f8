/*
 * Checks that the confirmation text cuts the secret short while the token carries it whole, and
 * how shell words are quoted.
 */
#include "models/QQBotCredentials.h"

#include "utilities/ShellQuoting.h"

#include <gtest/gtest.h>

using kavoro::QQBotCredentials;

namespace {

TEST(QQBotCredentials, ConfirmationShowsOnlyTheStartOfTheSecret) {
    const QQBotCredentials credentials{QStringLiteral("1029384756"),
                                       QStringLiteral("Kv7mQ2xZ9pLr4TnB8wYc3HsD6fGj1UaE")};
    EXPECT_EQ(credentials.confirmationMessage(),
              QStringLiteral("APPID: 1029384756\nAPPSECRET: Kv7mQ2xZ...\n\n是否将此机器人接入 OpenClaw？"));
    // The cut comes after eight characters: the ninth, '9', must not show.
    EXPECT_FALSE(credentials.confirmationMessage().contains(QStringLiteral("Kv7mQ2xZ9")));
    EXPECT_EQ(credentials.token(), QStringLiteral("1029384756:Kv7mQ2xZ9pLr4TnB8wYc3HsD6fGj1UaE"));
}

TEST(ShellQuoting, SingleQuotedWord) {
    EXPECT_EQ(kavoro::singleQuotedShellWord(QStringLiteral("12345678:abc")),
              QStringLiteral("'12345678:abc'"));
    // Each inner quote closes the word, adds \' and reopens it; $HOME stays literal.
    EXPECT_EQ(kavoro::singleQuotedShellWord(QStringLiteral("a'b $HOME")), QStringLiteral("'a'\\''b $HOME'"));
    EXPECT_EQ(kavoro::singleQuotedShellWord(QString()), QStringLiteral("''"));
}

} // namespace
