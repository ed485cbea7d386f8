/*
 * Checks the static functions of UpdatePromptContent, which turn the state of an update prompt
 * into its footer, its permission to close and its texts, without building a widget. Most checks
 * run over tables of inputs and expected results, and SCOPED_TRACE adds the inputs of a row to its
 * failure message.
 */
#include "viewmodels/UpdatePromptContent.h"

#include <gtest/gtest.h>

using namespace kavoro;
using Footer = UpdatePromptContent::Footer;

TEST(UpdatePromptContentTest, FooterAndClosingFollowTheState) {
    struct Case {
        bool downloading, installing, mandatory;
        Footer footer;
        bool canClose;
    };
    // The mandatory flag matters only while nothing runs: the first two rows differ in canClose
    // alone. A running download or installation forbids closing by itself.
    const Case cases[] = {
        {false, false, false, Footer::idle, true},
        {false, false, true, Footer::idle, false},
        {true, false, false, Footer::downloading, false},
        {true, false, true, Footer::downloading, false},
        {false, true, false, Footer::installing, false},
        // Both flags: the installation is what runs.
        {true, true, false, Footer::installing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "downloading " << c.downloading << ", installing " << c.installing
                                        << ", mandatory " << c.mandatory);
        UpdatePromptState state;
        state.isDownloading = c.downloading;
        state.isInstalling = c.installing;
        EXPECT_EQ(UpdatePromptContent::footer(state), c.footer);
        EXPECT_EQ(UpdatePromptContent::canClose(state, c.mandatory), c.canClose);
    }
}

TEST(UpdatePromptContentTest, ProgressIsTheTruncatedPercent) {
    // The percent is cut off, not rounded: 0.426 gives 42 rather than 43, and 0.999 stays at 99,
    // so 100% shows only for a full fraction.
    const std::pair<double, const char*> cases[] = {
        {0.0, "下载中... 0%"},   {0.426, "下载中... 42%"}, {0.999, "下载中... 99%"},
        {1.0, "下载中... 100%"}, {0.5, "下载中... 50%"},
    };
    for (const auto& [fraction, text] : cases) {
        SCOPED_TRACE(fraction);
        EXPECT_EQ(UpdatePromptContent::progressText(fraction), QString::fromUtf8(text));
    }
    // NaN is what a fraction of 0 out of 0 would be; it has to be caught before the conversion to
    // an integer, which C++ leaves undefined for NaN.
    EXPECT_EQ(UpdatePromptContent::percent(std::nan("")), 0);
}

TEST(UpdatePromptContentTest, TextsOfTheOffer) {
    EXPECT_EQ(UpdatePromptContent::buildNumberText(1234567), QString::fromUtf8("构建号: 1234567"));
    // {} is a null QString: with no step to report, the notice about the restart stands in, while
    // a given step text comes back unchanged.
    EXPECT_EQ(UpdatePromptContent::installStepText({}), QString::fromUtf8("安装完成后应用将自动重启"));
    EXPECT_EQ(UpdatePromptContent::installStepText(QString::fromUtf8("正在复制新版本...")),
              QString::fromUtf8("正在复制新版本..."));
    // The units are decimal: 1500 bytes are 1.5 kB, where a base of 1024 would give about 1.46.
    const std::pair<qint64, QString> sizes[] = {
        {0, "0 bytes"},
        {1500, "1.5 kB"},
        {52'400'000, "52.4 MB"},
    };
    for (const auto& [bytes, text] : sizes) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(UpdatePromptContent::sizeText(bytes), text);
    }
}
