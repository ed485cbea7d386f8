/*
 * Checks how a configuration file under the home directory is read and edited as plain text,
 * without parsing its YAML. The service is built on a temporary home, so each test writes the file
 * and then asks the two yes/no questions, which look at the file's current state. The edit is a
 * function from text to text that touches no file; the last test joins both halves by writing the
 * edited text back and asking the service again.
 */
#include "services/HermesService.h"

#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kavoro;

namespace {

class HermesServiceTest : public testing::Test {
protected:
    // Members are built in the order they are declared, so home has to stay above service, whose
    // initializer calls home.path().
    test::TemporaryHome home;
    HermesService service{home.path()};

    void writeConfig(const QByteArray& content) { home.write(".hermes/config.yaml", content); }
};

} // namespace

TEST_F(HermesServiceTest, SubstringTestsOnTheWholeText) {
    struct Case {
        const char* name;
        std::optional<QByteArray> content;
        bool weChat;
        bool approvalsOff;
    };
    // Matching is case-sensitive and blind to structure: wecom counts inside a comment, and a
    // quoted off counts under tools as well as under approvals, while a bare off does not. The
    // last text contains both weixin and mode: "off", yet its bytes are not UTF-8, so both answers
    // are false.
    const Case cases[] = {
        {"no file", std::nullopt, false, false},
        {"empty", "", false, false},
        {"weixin platform", "platforms:\n  weixin:\n    enabled: true\n", true, false},
        {"wecom only in a comment", "# wecom later\nmodel: x\n", true, false},
        {"capitalised words", "platforms:\n  Weixin: {}\n  WeCom: {}\n", false, false},
        {"double-quoted off", "approvals:\n  mode: \"off\"\n", false, true},
        {"single-quoted off under another section", "tools:\n  mode: 'off'\n", false, true},
        {"unquoted off", "approvals:\n  mode: off\n", false, false},
        {"manual", "approvals:\n  mode: \"manual\"\n", false, false},
        {"both", "weixin: 1\napprovals:\n  mode: 'off'\n", true, true},
        {"not UTF-8", "weixin \xff\xfe mode: \"off\"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the "no file" case, and any case after it, could read a file left by an
        // earlier one.
        QFile::remove(home.filePath(".hermes/config.yaml"));
        if (c.content)
            writeConfig(*c.content);
        EXPECT_EQ(service.isWeChatConnected(), c.weChat);
        EXPECT_EQ(service.isApprovalsDisabled(), c.approvalsOff);
    }
}

TEST_F(HermesServiceTest, HomeDirectoryIsFixedAtCreation) {
    EXPECT_EQ(service.configPath(), home.path() + "/.hermes/config.yaml");
    writeConfig("weixin: 1\n");
    EXPECT_TRUE(service.isWeChatConnected());
    // A configuration removed while Kavoro runs makes both tests false.
    ASSERT_TRUE(QFile::remove(service.configPath()));
    EXPECT_FALSE(service.isWeChatConnected());
    EXPECT_FALSE(service.isApprovalsDisabled());
}

TEST(HermesApprovalsEdit, ReplacesQuotedModesOrAppendsABlock) {
    const QString block =
        QString::fromUtf8("\n# 关闭工具调用询问（等同 --yolo）\napprovals:\n  mode: \"off\"\n");
    ASSERT_EQ(block.toUtf8().size(), 72);
    struct Case {
        const char* name;
        QString before;
        QString after;
    };
    // The block opens with its own line feed, so "model: x" needs none before it, and a text that
    // already ends in one gets a blank line. Once approvals: is present nothing is appended:
    // either a recognised manual or smart is replaced, or the text comes back unchanged, as with
    // "manually" or a lone timeout.
    const Case cases[] = {
        {"no approvals, no final line feed", "model: x", "model: x" + block},
        {"no approvals, final line feed", "model: x\n", "model: x\n" + block},
        {"empty text", "", block},
        {"manual replaced", "approvals:\n  mode: \"manual\"\n", "approvals:\n  mode: \"off\"\n"},
        {"smart elsewhere replaced too", "other:\n  mode: \"smart\"\napprovals:\n  mode: \"manual\"\n",
         "other:\n  mode: \"off\"\napprovals:\n  mode: \"off\"\n"},
        // Hermes's own documentation writes the value bare.
        {"unquoted manual replaced", "approvals:\n  mode: manual # manual | smart | off\n",
         "approvals:\n  mode: \"off\" # manual | smart | off\n"},
        {"unquoted smart at the end", "approvals:\n  mode: smart", "approvals:\n  mode: \"off\""},
        {"single-quoted manual replaced", "approvals:\n  mode: 'manual'\n", "approvals:\n  mode: \"off\"\n"},
        {"longer word left alone", "approvals:\n  mode: manually\n", "approvals:\n  mode: manually\n"},
        {"unbalanced quotes left alone", "approvals:\n  mode: \"manual'\n",
         "approvals:\n  mode: \"manual'\n"},
        {"no mode left alone", "approvals:\n  timeout: 60\n", "approvals:\n  timeout: 60\n"},
        {"case-sensitive", "approvals:\n  mode: \"Manual\"\n", "approvals:\n  mode: \"Manual\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HermesService::textWithApprovalsOff(c.before), c.after);
    }
}

TEST_F(HermesServiceTest, AppendedBlockCountsAsApprovalsOff) {
    writeConfig("model: x");
    const auto text = HermesService::readText(service.configPath());
    ASSERT_TRUE(text);
    writeConfig(HermesService::textWithApprovalsOff(*text).toUtf8());
    EXPECT_TRUE(service.isApprovalsDisabled());
}
