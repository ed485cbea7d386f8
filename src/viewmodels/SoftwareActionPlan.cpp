/*
 * Decides the buttons of the software detail page from a plain snapshot. context() reads the item
 * and the view model into a Context, and make() turns that into two rows of elements without
 * touching either object. The status picks the start of the first row, configuration and agent
 * buttons are appended to it, and the second row is filled only for an installed item. The plan
 * names the command of each button but runs none.
 */
#include "viewmodels/SoftwareActionPlan.h"

#include "models/AISoftware.h"
#include "services/AgentIntegration.h"
#include "viewmodels/SoftwareListViewModel.h"

namespace kavoro {

namespace {

using Element = SoftwareActionPlan::Element;
using Command = SoftwareActionPlan::Command;
using Style = SoftwareActionPlan::Style;
using Kind = SoftwareActionPlan::Kind;

Element button(const char* name, const QString& text, const char* symbol, Style style,
               std::optional<NamedColor> tint, bool enabled, Command command, const QString& message = {}) {
    Element e;
    e.kind = Kind::button;
    e.name = QString::fromLatin1(name);
    e.text = text;
    e.symbol = QString::fromLatin1(symbol);
    e.style = style;
    e.tint = tint;
    e.enabled = enabled;
    e.command = command;
    e.message = message;
    return e;
}

// Shared by installing, uninstalling and upgrading. The cancel button is enabled, as the busy
// state is just when it is needed, and all three use cancelInstall; only the texts differ.
QList<Element> busyGroup(const QString& busyText, const QString& cancelText) {
    Element progress;
    progress.kind = Kind::progress;
    progress.name = QStringLiteral("operationProgress");
    Element text;
    text.kind = Kind::busyText;
    text.name = QStringLiteral("operationText");
    text.text = busyText;
    return {progress, text,
            button("cancelButton", cancelText, "xmark.circle", Style::bordered, NamedColor::red, true,
                   Command::cancelInstall)};
}

} // namespace

// The busy states and error do not count as installed, so an item being upgraded has no second
// row.
bool SoftwareActionPlan::isInstalledState(SoftwareStatus status) {
    return status == SoftwareStatus::installed || status == SoftwareStatus::running ||
           status == SoftwareStatus::stopped;
}

bool SoftwareActionPlan::isAgent(const QString& id) {
    return id == QLatin1String("openclaw") || id == QLatin1String("hermes");
}

SoftwareActionPlan::Context SoftwareActionPlan::context(const AISoftware& software,
                                                        const SoftwareListViewModel& viewModel) {
    Context c;
    c.id = software.id();
    c.status = software.status();
    c.configured = viewModel.agents().configuredSoftwareIds().contains(software.id());
    c.hasConfigCommand = !software.entry().configCommand.isEmpty();
    // Asked of the view model without naming an item, whereas the status above is this item's own.
    c.busy = viewModel.isOperating();
    c.upgradable = software.hasUpgrade();
    const AgentIntegration& agents = viewModel.agents();
    c.weChatConnected = agents.isWeChatConnected();
    c.qqBotConnected = agents.isQQBotConnected();
    c.approvalsDisabled = agents.isApprovalsDisabled();
    return c;
}

// Elements keep the order in which they are appended, so the order of the blocks below is the
// layout. Example: a stopped, configured hermes with a config command and nothing busy gets the
// installed, configure, chat, WeChat and QQ buttons in the first row, and approvals, upgrade and
// uninstall in the second.
SoftwareActionPlan SoftwareActionPlan::make(const Context& c) {
    SoftwareActionPlan plan;
    const bool installed = isInstalledState(c.status);
    const bool agent = isAgent(c.id);
    const bool hermes = c.id == QLatin1String("hermes");
    // Gates install, reinstall, configure, upgrade and the agent buttons. Start, stop, retry,
    // cancel and uninstall are passed true instead and stay enabled during an operation.
    const bool notBusy = !c.busy;

    auto installedButton = [&] {
        return button("installedButton", QStringLiteral("已安装"), "checkmark.circle.fill", Style::prominent,
                      NamedColor::green, notBusy, Command::showReinstallAlert);
    };

    switch (c.status) {
    case SoftwareStatus::notInstalled:
        plan.firstRow << button("installButton", QStringLiteral("安装"), "arrow.down.circle.fill",
                                Style::prominent, std::nullopt, notBusy, Command::install);
        break;
    case SoftwareStatus::installed:
    case SoftwareStatus::stopped:
        plan.firstRow << installedButton();
        // Agents get no start or stop button; their chat button is added further down.
        if (!agent)
            plan.firstRow << button("startButton", QStringLiteral("启动"), "play.fill", Style::prominent,
                                    NamedColor::green, true, Command::start);
        break;
    case SoftwareStatus::running:
        plan.firstRow << installedButton();
        if (!agent)
            plan.firstRow << button("stopButton", QStringLiteral("停止"), "stop.fill", Style::prominent,
                                    NamedColor::orange, true, Command::stop);
        break;
    case SoftwareStatus::installing:
        plan.firstRow << busyGroup(QStringLiteral("正在安装..."), QStringLiteral("取消安装"));
        break;
    case SoftwareStatus::uninstalling:
        plan.firstRow << busyGroup(QStringLiteral("正在卸载..."), QStringLiteral("取消卸载"));
        break;
    case SoftwareStatus::upgrading:
        plan.firstRow << busyGroup(QStringLiteral("正在升级..."), QStringLiteral("取消升级"));
        break;
    case SoftwareStatus::error:
        plan.firstRow << button("retryButton", QStringLiteral("重试安装"), "arrow.clockwise",
                                Style::prominent, std::nullopt, true, Command::install);
        break;
    }

    if (c.hasConfigCommand) {
        // A configured item keeps its green button even when it is not installed; an unconfigured
        // one has a grey, disabled button until it is installed.
        if (c.configured)
            plan.firstRow << button("configureButton", QStringLiteral("已配置"), "checkmark.seal.fill",
                                    Style::prominent, NamedColor::green, notBusy,
                                    Command::showReconfigureAlert);
        else
            plan.firstRow << button("configureButton", QStringLiteral("配置"), "gear", Style::prominent,
                                    installed ? NamedColor::blue : NamedColor::gray, installed && notBusy,
                                    Command::configure);
    }

    if (agent) {
        // Configuration is the condition here, not the installed state: the three buttons exist
        // for an agent in every status and are disabled until it is configured.
        const bool usable = c.configured && notBusy;
        plan.firstRow << button("chatButton", QStringLiteral("打开对话"), "message.fill", Style::prominent,
                                NamedColor::blue, usable,
                                hermes ? Command::openHermesChat : Command::openChat);
        // For hermes a press leads to the not-supported message whatever the connection flag says,
        // while label, symbol and colour still follow the flag.
        plan.firstRow << button(
            "weChatButton", c.weChatConnected ? QStringLiteral("已接入微信") : QStringLiteral("接入微信"),
            c.weChatConnected ? "checkmark.circle.fill" : "message", Style::prominent,
            c.weChatConnected ? NamedColor::green : NamedColor::blue, usable,
            hermes ? Command::hermesMessage
                   : (c.weChatConnected ? Command::showReconnectWeChatAlert : Command::showWeChatConnect),
            hermes ? QStringLiteral("Hermes Agent 暂不支持接入微信，敬请期待后续版本更新。") : QString());
        plan.firstRow << button(
            "qqButton", c.qqBotConnected ? QStringLiteral("已接入QQ") : QStringLiteral("接入QQ"),
            c.qqBotConnected ? "checkmark.circle.fill" : "qq", Style::prominent,
            c.qqBotConnected ? NamedColor::green : NamedColor::blue, usable,
            hermes ? Command::hermesMessage
                   : (c.qqBotConnected ? Command::showReconnectQQAlert : Command::showQQBotConnect),
            hermes ? QStringLiteral("Hermes Agent 暂不支持接入QQ，敬请期待后续版本更新。") : QString());
    }

    if (installed) {
        // Only agents have this button. Once approvals are off it serves as a disabled label with
        // no command.
        if (agent)
            plan.secondRow << button(
                "approvalsButton",
                c.approvalsDisabled ? QStringLiteral("已关闭询问") : QStringLiteral("关闭询问"),
                c.approvalsDisabled ? "checkmark.shield.fill" : "shield.slash", Style::prominent,
                c.approvalsDisabled ? NamedColor::green : NamedColor::red,
                c.configured && !c.approvalsDisabled && notBusy,
                c.approvalsDisabled ? Command::none : Command::showDisableApprovalsAlert);
        // The button stays enabled without an upgrade, so that a press can explain why. It is grey
        // with hermesMessage for hermes, even if upgradable; for other items it is orange with
        // upgrade when there is one, and grey with showNoUpgradeAlert when there is none.
        plan.secondRow << button(
            "upgradeButton", QStringLiteral("升级"), "arrow.up.circle", Style::prominent,
            !hermes && c.upgradable ? NamedColor::orange : NamedColor::gray, notBusy,
            hermes ? Command::hermesMessage : (c.upgradable ? Command::upgrade : Command::showNoUpgradeAlert),
            hermes ? QStringLiteral("Hermes Agent 暂不支持在此处升级，敬请期待后续版本更新。") : QString());
        plan.secondRow << button("uninstallButton", QStringLiteral("卸载"), "trash", Style::bordered,
                                 NamedColor::red, true, Command::showUninstallAlert);
    }
    return plan;
}

QList<SoftwareActionPlan::Element> SoftwareActionPlan::elements() const {
    return firstRow + secondRow;
}

// Returns a copy, since elements() builds a temporary list that does not outlive the call. In a
// plan from make() a name occurs at most once, so the first match is the only one; asking an
// agent's plan for startButton gives nothing.
std::optional<SoftwareActionPlan::Element> SoftwareActionPlan::element(const QString& name) const {
    for (const Element& e : elements())
        if (e.name == name)
            return e;
    return std::nullopt;
}

} // namespace kavoro
