/*
 * Builds the texts of the software detail page: the label and value cells about an item, and the
 * content of each alert. Both are computed from the item at the time of the call, and no state is
 * kept. An alert's buttons carry an action value and perform nothing themselves.
 */
#include "viewmodels/SoftwareDetailContent.h"

#include "models/AISoftware.h"
#include "utilities/DisplayText.h"

namespace kavoro {

// Category and status are present for every item; the other cells appear only when their value
// exists. The homepage cell's last field says whether it is a link, and it is true under the same
// length test that keeps the address whole.
QList<SoftwareDetailContent::InfoCell> SoftwareDetailContent::infoCells(const AISoftware& software) {
    QList<InfoCell> cells;
    cells.append({QStringLiteral("分类"), displayName(software.category())});
    cells.append({QStringLiteral("状态"), displayName(software.status())});
    if (!software.version().isEmpty())
        cells.append({QStringLiteral("本地版本"), DisplayText::line(software.version())});
    if (!software.latestVersion().isEmpty())
        cells.append({QStringLiteral("最新版本"), DisplayText::line(software.latestVersion())});
    // Shown in the user's time zone, whatever zone the value was stored in.
    if (software.installedAt())
        cells.append({QStringLiteral("安装时间"),
                      software.installedAt()->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))});
    if (!software.entry().dependencies.isEmpty())
        cells.append({QStringLiteral("依赖"),
                      DisplayText::paragraph(software.entry().dependencies.join(QStringLiteral(", ")))});
    // A link is shown whole (its text is its target); one too long to be a homepage is text.
    if (const QString& url = software.homepageURL(); !url.isEmpty())
        cells.append({QStringLiteral("主页"),
                      url.size() <= DisplayText::linkLimit ? url : DisplayText::line(url),
                      url.size() <= DisplayText::linkLimit});
    return cells;
}

// A list kept by hand: a new Alert value has to be added here as well as to the switch in alert().
QList<SoftwareDetailContent::Alert> SoftwareDetailContent::allAlerts() {
    return {Alert::uninstall,       Alert::reinstall, Alert::reconfigure,        Alert::reconnectQQ,
            Alert::reconnectWeChat, Alert::noUpgrade, Alert::hermesNotSupported, Alert::disableApprovals};
}

// Only the hermesNotSupported case uses hermesMessage; the others ignore it.
SoftwareDetailContent::AlertContent SoftwareDetailContent::alert(Alert alert, const AISoftware& software,
                                                                 const QString& hermesMessage) {
    const AlertButton ok{QStringLiteral("确定")};
    const AlertButton cancel{QStringLiteral("取消"), ButtonRole::cancel};
    switch (alert) {
    case Alert::uninstall:
        // Cancel comes first here and in each alert that offers a choice; the second button
        // carries the action.
        return {QStringLiteral("确认卸载"),
                QStringLiteral("确定要卸载 ") + DisplayText::line(software.name()) +
                    QStringLiteral(" 吗？此操作不可撤销。"),
                {cancel, {QStringLiteral("卸载"), ButtonRole::destructive, AlertAction::uninstall}}};
    // Reinstalling is not offered as an action: the text sends the user to uninstall first, and
    // the only button is the acknowledgement.
    case Alert::reinstall:
        return {QStringLiteral("已安装"),
                QStringLiteral("如需重新安装 ") + DisplayText::line(software.name()) +
                    QStringLiteral("，请先点击「卸载」按钮卸载后再安装。"),
                {ok}};
    case Alert::reconfigure:
        return {QStringLiteral("已配置"),
                QStringLiteral("如需重新配置 ") + DisplayText::line(software.name()) +
                    QStringLiteral("，请先点击「卸载」按钮卸载后再配置。"),
                {ok}};
    case Alert::reconnectQQ:
        return {QStringLiteral("重新接入QQ"),
                QStringLiteral("QQ 机器人已接入，是否重新接入？"),
                {cancel, {QStringLiteral("重新接入"), ButtonRole::plain, AlertAction::showQQBotConnect}}};
    case Alert::reconnectWeChat:
        return {QStringLiteral("重新接入微信"),
                QStringLiteral("微信已接入，是否重新接入？"),
                {cancel, {QStringLiteral("重新接入"), ButtonRole::plain, AlertAction::showWeChatConnect}}};
    // An empty local version gets its own wording, as the sentence would otherwise have a gap
    // where the version belongs.
    case Alert::noUpgrade:
        return {QStringLiteral("已是最新版本"),
                software.version().isEmpty()
                    ? QStringLiteral("当前版本未知，无可用升级")
                    : QStringLiteral("当前版本 ") + DisplayText::line(software.version()) +
                          QStringLiteral("，已是最新版本"),
                {ok}};
    case Alert::hermesNotSupported:
        return {QStringLiteral("暂不支持"), DisplayText::paragraph(hermesMessage), {ok}};
    case Alert::disableApprovals:
        // The id changes only the message, not the title or buttons. The hermes text adds that the
        // chat must be reopened for the setting to take effect; other ids get the longer risk
        // notice.
        return {
            QStringLiteral("关闭工具调用询问"),
            software.id() == QLatin1String("hermes")
                ? QStringLiteral("关闭后，AI 将可直接执行所有工具调用（联网搜索、运行命令、读写文件等），"
                                 "无需每次人工确认。\n\n⚠️ "
                                 "风险提示：如本机存有重要数据、敏感文件或用于生产环境，请勿关闭此保护。"
                                 "\n\n设置后请重新打开对话使配置生效。")
                : QStringLiteral("关闭后，AI 将可直接执行所有工具调用（联网搜索、运行命令、读写文件等），"
                                 "无需每次人工确认。\n\n⚠️ "
                                 "风险提示：如本机存有重要数据、敏感文件或用于生产环境，请勿关闭此保护。"
                                 "一旦因关闭审批导致数据丢失、文件被修改或系统异常，责任由使用者自行承担，"
                                 "与本软件无关。\n\n仅建议在专用、受信任的私有设备上使用。"),
            {cancel, {QStringLiteral("确认关闭"), ButtonRole::destructive, AlertAction::disableApprovals}}};
    }
    // Reached only by a value outside the cases above. The switch has no default, so a compiler
    // that checks enum switches can point out a missing case.
    return {};
}

} // namespace kavoro
