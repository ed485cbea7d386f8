/*
 * Checks how SoftwareActionPlan::make turns a Context, which is an id, a status and a set of
 * flags, into two rows of buttons, texts and a progress indicator. ctx() builds the input and
 * rowText() flattens a row into one string, so the first test can compare whole rows with a table.
 * The second test walks through input combinations and checks rules instead of exact rows. The
 * last two look up one button by name and check its command and message, then its symbol, style
 * and tint.
 */
#include "viewmodels/SoftwareActionPlan.h"

#include <gtest/gtest.h>

namespace kavoro {
namespace {

using Plan = SoftwareActionPlan;
using Command = Plan::Command;
using S = SoftwareStatus;

// One row as text: each element's text, "(x)" when disabled, "~" for the progress indicator.
QString rowText(const QList<Plan::Element>& row) {
    QStringList parts;
    for (const Plan::Element& e : row) {
        // A progress element is reduced to "~", so its text and enabled flag play no part in the
        // comparison. For other elements "(x)" is attached without a space: a disabled 安装 reads
        // "安装(x)".
        if (e.kind == Plan::Kind::progress)
            parts << QStringLiteral("~");
        else
            parts << e.text + (e.enabled ? QString() : QStringLiteral("(x)"));
    }
    // An empty row gives an empty string, which is why the table writes "" for a second row that
    // must not exist.
    return parts.join(QLatin1Char(' '));
}

// The flags are positional: ctx("hermes", S::installed, true, false, false, true) is configured
// and upgradable, has no configure command and is not busy. The two connected flags and
// approvalsDisabled have no parameter, so tests set them on the returned Context.
Plan::Context ctx(const char* id, S status, bool configured = false, bool hasConfig = false,
                  bool busy = false, bool upgradable = false) {
    Plan::Context c;
    c.id = QString::fromLatin1(id);
    c.status = status;
    c.configured = configured;
    c.hasConfigCommand = hasConfig;
    c.busy = busy;
    c.upgradable = upgradable;
    return c;
}

TEST(SoftwareActionPlan, ButtonsPerStateTable) {
    struct Case {
        const char* name;
        Plan::Context context;
        const char* first;
        const char* second;
    };
    Plan::Context connected = ctx("openclaw", S::running, true, true);
    connected.weChatConnected = true;
    connected.qqBotConnected = true;
    connected.approvalsDisabled = true;
    // Each entry pins order, text and enabled state. In "running while busy", busy adds "(x)" to
    // 已安装, 配置 and 升级, while 停止 and 卸载 stay active. The ids openclaw and hermes get chat, WeChat
    // and QQ buttons instead of start and stop, and these stay disabled until configured is true,
    // whether or not the software is installed. "OpenClaw" gets the same kind of rows as demo,
    // because the id match is case-sensitive.
    const Case cases[] = {
        {"not installed, no config: only install", ctx("demo", S::notInstalled), "安装", ""},
        {"not installed while busy", ctx("demo", S::notInstalled, false, false, true), "安装(x)", ""},
        {"not installed with config: gray disabled configure", ctx("demo", S::notInstalled, false, true),
         "安装 配置(x)", ""},
        {"installed", ctx("demo", S::installed, false, true), "已安装 启动 配置", "升级 卸载"},
        {"stopped", ctx("demo", S::stopped), "已安装 启动", "升级 卸载"},
        {"running with config", ctx("demo", S::running, false, true), "已安装 停止 配置", "升级 卸载"},
        {"running while busy: start/stop/uninstall stay", ctx("demo", S::running, false, true, true),
         "已安装(x) 停止 配置(x)", "升级(x) 卸载"},
        {"configured non-agent", ctx("demo", S::installed, true, true), "已安装 启动 已配置", "升级 卸载"},
        {"configured while busy", ctx("demo", S::installed, true, true, true), "已安装(x) 启动 已配置(x)",
         "升级(x) 卸载"},
        {"installing", ctx("demo", S::installing, false, true, true), "~ 正在安装... 取消安装 配置(x)", ""},
        {"uninstalling", ctx("demo", S::uninstalling), "~ 正在卸载... 取消卸载", ""},
        {"upgrading", ctx("demo", S::upgrading, false, false, true), "~ 正在升级... 取消升级", ""},
        {"error: retry always active", ctx("demo", S::error, false, true, true), "重试安装 配置(x)", ""},
        {"openclaw not installed, unconfigured", ctx("openclaw", S::notInstalled),
         "安装 打开对话(x) 接入微信(x) 接入QQ(x)", ""},
        {"openclaw not installed, configured", ctx("openclaw", S::notInstalled, true),
         "安装 打开对话 接入微信 接入QQ", ""},
        {"openclaw stopped configured", ctx("openclaw", S::stopped, true, true),
         "已安装 已配置 打开对话 接入微信 接入QQ", "关闭询问 升级 卸载"},
        {"openclaw running unconfigured", ctx("openclaw", S::running, false, true),
         "已安装 配置 打开对话(x) 接入微信(x) 接入QQ(x)", "关闭询问(x) 升级 卸载"},
        {"openclaw busy", ctx("openclaw", S::installed, true, true, true),
         "已安装(x) 已配置(x) 打开对话(x) 接入微信(x) 接入QQ(x)", "关闭询问(x) 升级(x) 卸载"},
        {"openclaw connected everywhere", connected, "已安装 已配置 打开对话 已接入微信 已接入QQ",
         "已关闭询问(x) 升级 卸载"},
        {"hermes installing", ctx("hermes", S::installing, true, true, true),
         "~ 正在安装... 取消安装 已配置(x) 打开对话(x) 接入微信(x) 接入QQ(x)", ""},
        {"hermes installed, upgradable", ctx("hermes", S::installed, true, false, false, true),
         "已安装 打开对话 接入微信 接入QQ", "关闭询问 升级 卸载"},
        {"case matters for agents", ctx("OpenClaw", S::installed), "已安装 启动", "升级 卸载"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Plan plan = Plan::make(c.context);
        // The literals hold Chinese text, so they must be decoded as UTF-8; fromLatin1 would turn
        // each byte into a character of its own.
        EXPECT_EQ(rowText(plan.firstRow), QString::fromUtf8(c.first));
        EXPECT_EQ(rowText(plan.secondRow), QString::fromUtf8(c.second));
    }
}

// Over every combination of the six inputs: the rules that hold for all of them.
TEST(SoftwareActionPlan, RulesHoldForEveryCombination) {
    const QSet<QString> busyDisabled{"installButton", "installedButton", "configureButton", "chatButton",
                                     "weChatButton",  "qqButton",        "approvalsButton", "upgradeButton"};
    // These stay enabled even while busy, so a running operation can still be cancelled. The set
    // must not overlap busyDisabled, or a busy pass would demand both states of one button.
    const QSet<QString> alwaysActive{"startButton", "stopButton", "cancelButton", "retryButton",
                                     "uninstallButton"};
    for (const char* id : {"demo", "openclaw", "hermes"})
        for (S status : allSoftwareStatuses())
            for (int bits = 0; bits < 16; ++bits) {
                // Bit 0 is configured, bit 1 hasConfig, bit 2 busy and bit 3 upgradable; any
                // nonzero result converts to true. For example, bits 6 is 4 + 2: busy with a
                // configure command, neither configured nor upgradable. The trace prints this
                // number, so a failure can be decoded the same way.
                const Plan::Context c = ctx(id, status, bits & 1, bits & 2, bits & 4, bits & 8);
                SCOPED_TRACE(
                    QStringLiteral("%1 %2 bits %3").arg(id, rawValue(status)).arg(bits).toStdString());
                const Plan plan = Plan::make(c);
                // Both answers come from Plan itself, so the checks below tie make() to these
                // helpers; concrete rows are pinned in the table above.
                const bool installed = Plan::isInstalledState(status);
                const bool agent = Plan::isAgent(c.id);
                EXPECT_EQ(plan.secondRow.isEmpty(), !installed);
                // Only the presence of a configure command decides whether this button exists.
                // Status and the other flags may change its text or enabled state, but must not
                // add or remove it.
                EXPECT_EQ(plan.element("configureButton").has_value(), c.hasConfigCommand);
                EXPECT_EQ(plan.element("chatButton").has_value(), agent);
                // The approvals button sits in the second row, so it needs an installed state as
                // well as an agent id, while chat is there for an agent in every status.
                EXPECT_EQ(plan.element("approvalsButton").has_value(), agent && installed);
                if (agent) {
                    EXPECT_FALSE(plan.element("startButton"));
                    EXPECT_FALSE(plan.element("stopButton"));
                }
                for (const Plan::Element& e : plan.elements()) {
                    if (e.kind != Plan::Kind::button)
                        continue;
                    SCOPED_TRACE(e.name.toStdString());
                    // This holds in one direction only: without busy, a button may still be
                    // disabled for another reason, such as configure before installation, so
                    // nothing is asserted about that case here.
                    if (c.busy && busyDisabled.contains(e.name)) {
                        EXPECT_FALSE(e.enabled);
                    }
                    if (alwaysActive.contains(e.name)) {
                        EXPECT_TRUE(e.enabled);
                    }
                    // These agent buttons depend on a finished configuration, so they must be
                    // disabled without one even when nothing is busy. Upgrade is not among them:
                    // the table expects it enabled for an unconfigured, running openclaw.
                    if (agent &&
                        (e.name == "chatButton" || e.name == "weChatButton" || e.name == "qqButton" ||
                         e.name == "approvalsButton") &&
                        !c.configured) {
                        EXPECT_FALSE(e.enabled);
                    }
                }
            }
}

TEST(SoftwareActionPlan, WhatAPressDoes) {
    struct Case {
        const char* name;
        Plan::Context context;
        const char* button;
        Command command;
        const char* message;
    };
    Plan::Context weChat = ctx("openclaw", S::installed, true, true);
    weChat.weChatConnected = true;
    Plan::Context qq = ctx("openclaw", S::installed, true, true);
    qq.qqBotConnected = true;
    // Both connections are set to show that the id takes precedence: openclaw with a connection
    // asks to reconnect, while hermes still answers with its own message.
    Plan::Context hermesConnected = ctx("hermes", S::installed, true, true);
    hermesConnected.weChatConnected = hermesConnected.qqBotConnected = true;
    Plan::Context approvalsOff = ctx("openclaw", S::installed, true);
    approvalsOff.approvalsDisabled = true;
    // One button can carry different commands. upgradeButton gives upgrade for an upgradable demo,
    // showNoUpgradeAlert when upgradable is false, and hermesMessage for hermes even though
    // upgradable is true. cancelButton gives cancelInstall for installing, uninstalling and
    // upgrading alike. An empty message is also an expectation: the button must carry no text.
    const Case cases[] = {
        {"install", ctx("demo", S::notInstalled), "installButton", Command::install, ""},
        {"retry installs", ctx("demo", S::error), "retryButton", Command::install, ""},
        {"already installed", ctx("demo", S::installed), "installedButton", Command::showReinstallAlert, ""},
        {"start", ctx("demo", S::stopped), "startButton", Command::start, ""},
        {"stop", ctx("demo", S::running), "stopButton", Command::stop, ""},
        {"cancel install", ctx("demo", S::installing), "cancelButton", Command::cancelInstall, ""},
        {"cancel uninstall", ctx("demo", S::uninstalling), "cancelButton", Command::cancelInstall, ""},
        {"cancel upgrade", ctx("demo", S::upgrading), "cancelButton", Command::cancelInstall, ""},
        {"configure", ctx("demo", S::installed, false, true), "configureButton", Command::configure, ""},
        {"configured", ctx("demo", S::installed, true, true), "configureButton",
         Command::showReconfigureAlert, ""},
        {"upgrade when upgradable", ctx("demo", S::installed, false, false, false, true), "upgradeButton",
         Command::upgrade, ""},
        {"no upgrade", ctx("demo", S::installed), "upgradeButton", Command::showNoUpgradeAlert, ""},
        {"hermes upgrade", ctx("hermes", S::installed, true, false, false, true), "upgradeButton",
         Command::hermesMessage, "Hermes Agent 暂不支持在此处升级，敬请期待后续版本更新。"},
        {"uninstall asks first", ctx("demo", S::running), "uninstallButton", Command::showUninstallAlert, ""},
        {"openclaw chat", ctx("openclaw", S::installed, true), "chatButton", Command::openChat, ""},
        {"hermes chat", ctx("hermes", S::installed, true), "chatButton", Command::openHermesChat, ""},
        {"openclaw wechat", ctx("openclaw", S::installed, true), "weChatButton", Command::showWeChatConnect,
         ""},
        {"openclaw wechat connected", weChat, "weChatButton", Command::showReconnectWeChatAlert, ""},
        {"openclaw qq", ctx("openclaw", S::installed, true), "qqButton", Command::showQQBotConnect, ""},
        {"openclaw qq connected", qq, "qqButton", Command::showReconnectQQAlert, ""},
        {"hermes wechat", hermesConnected, "weChatButton", Command::hermesMessage,
         "Hermes Agent 暂不支持接入微信，敬请期待后续版本更新。"},
        {"hermes qq", hermesConnected, "qqButton", Command::hermesMessage,
         "Hermes Agent 暂不支持接入QQ，敬请期待后续版本更新。"},
        {"approvals", ctx("openclaw", S::installed, true), "approvalsButton",
         Command::showDisableApprovalsAlert, ""},
        {"approvals already off", approvalsOff, "approvalsButton", Command::none, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto e = Plan::make(c.context).element(QString::fromLatin1(c.button));
        // Dereferencing an empty optional below would be undefined behavior, so a missing button
        // has to stop here. ASSERT returns from the whole test function, so later entries are not
        // run.
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->command, c.command);
        EXPECT_EQ(e->message, QString::fromUtf8(c.message));
    }
}

TEST(SoftwareActionPlan, LooksAndTints) {
    struct Case {
        const char* name;
        Plan::Context context;
        const char* button;
        const char* symbol;
        Plan::Style style;
        std::optional<NamedColor> tint;
    };
    Plan::Context approvalsOff = ctx("openclaw", S::installed, true);
    approvalsOff.approvalsDisabled = true;
    Plan::Context weChat = ctx("openclaw", S::installed, true);
    weChat.weChatConnected = true;
    // The tint follows the state as well as the button. Configure is blue when installed and gray
    // after an error, but green with another symbol once configured, even after an error. Upgrade
    // is orange only when upgradable is true and the id is not hermes.
    const Case cases[] = {
        {"install", ctx("demo", S::notInstalled), "installButton", "arrow.down.circle.fill",
         Plan::Style::prominent, std::nullopt},
        {"retry", ctx("demo", S::error), "retryButton", "arrow.clockwise", Plan::Style::prominent,
         std::nullopt},
        {"installed", ctx("demo", S::stopped), "installedButton", "checkmark.circle.fill",
         Plan::Style::prominent, NamedColor::green},
        {"start", ctx("demo", S::stopped), "startButton", "play.fill", Plan::Style::prominent,
         NamedColor::green},
        {"stop", ctx("demo", S::running), "stopButton", "stop.fill", Plan::Style::prominent,
         NamedColor::orange},
        {"cancel", ctx("demo", S::upgrading), "cancelButton", "xmark.circle", Plan::Style::bordered,
         NamedColor::red},
        {"configure installed: blue", ctx("demo", S::installed, false, true), "configureButton", "gear",
         Plan::Style::prominent, NamedColor::blue},
        {"configure error: gray", ctx("demo", S::error, false, true), "configureButton", "gear",
         Plan::Style::prominent, NamedColor::gray},
        {"configured", ctx("demo", S::error, true, true), "configureButton", "checkmark.seal.fill",
         Plan::Style::prominent, NamedColor::green},
        {"wechat", ctx("openclaw", S::installed, true), "weChatButton", "message", Plan::Style::prominent,
         NamedColor::blue},
        {"wechat connected", weChat, "weChatButton", "checkmark.circle.fill", Plan::Style::prominent,
         NamedColor::green},
        {"qq", ctx("openclaw", S::installed, true), "qqButton", "qq", Plan::Style::prominent,
         NamedColor::blue},
        {"approvals", ctx("openclaw", S::installed, true), "approvalsButton", "shield.slash",
         Plan::Style::prominent, NamedColor::red},
        {"approvals off", approvalsOff, "approvalsButton", "checkmark.shield.fill", Plan::Style::prominent,
         NamedColor::green},
        {"upgrade upgradable: orange", ctx("demo", S::installed, false, false, false, true), "upgradeButton",
         "arrow.up.circle", Plan::Style::prominent, NamedColor::orange},
        {"upgrade not upgradable: gray", ctx("demo", S::installed), "upgradeButton", "arrow.up.circle",
         Plan::Style::prominent, NamedColor::gray},
        {"hermes upgrade always gray", ctx("hermes", S::installed, true, false, false, true), "upgradeButton",
         "arrow.up.circle", Plan::Style::prominent, NamedColor::gray},
        {"uninstall", ctx("demo", S::installed), "uninstallButton", "trash", Plan::Style::bordered,
         NamedColor::red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto e = Plan::make(c.context).element(QString::fromLatin1(c.button));
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->symbol, QString::fromLatin1(c.symbol));
        EXPECT_EQ(e->style, c.style);
        // Two optionals are equal when both are empty or both hold the same color, so std::nullopt
        // for install and retry demands that they have no tint.
        EXPECT_EQ(e->tint, c.tint);
    }
}

} // namespace
} // namespace kavoro
