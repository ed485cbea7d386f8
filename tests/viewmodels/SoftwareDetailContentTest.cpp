/*
 * Checks the texts that SoftwareDetailContent derives from an AISoftware: the label and value
 * cells from infoCells, and the title, message and buttons from alert. Test objects start as
 * SoftwareFields from the fields helper, get extra values where a case needs them, and become an
 * AISoftware through test::makeSoftware. Cells and buttons are compared as lists, so their order
 * is checked too.
 */
#include "viewmodels/SoftwareDetailContent.h"

#include "support/SoftwareFields.h"

#include "models/AISoftware.h"

#include <gtest/gtest.h>

namespace kavoro {
namespace {

using Content = SoftwareDetailContent;

// Everything beyond id, name and category keeps its SoftwareFields default, which the first check
// below expects to read as 未安装.
test::SoftwareFields fields(const QString& id, const QString& name) {
    test::SoftwareFields f;
    f.id = id;
    f.name = name;
    f.category = SoftwareCategory::framework;
    return f;
}

TEST(SoftwareDetailContent, InfoCells) {
    using Cells = QList<Content::InfoCell>;
    const AISoftwarePtr bareItem = test::makeSoftware(fields(QStringLiteral("x"), QStringLiteral("X")));
    const AISoftware& bare = *bareItem;
    // A field without a value gives no cell at all rather than an empty one, so only category and
    // status remain.
    EXPECT_EQ(Content::infoCells(bare), (Cells{{QStringLiteral("分类"), QStringLiteral("框架")},
                                               {QStringLiteral("状态"), QStringLiteral("未安装")}}));

    test::SoftwareFields f = fields(QStringLiteral("y"), QStringLiteral("Y"));
    f.status = SoftwareStatus::running;
    f.version = QStringLiteral("1.0");
    f.latestVersion = QStringLiteral("1.1");
    // The 42 seconds must be dropped and single digits padded, giving "2025-03-05 09:07".
    f.installedAt = QDateTime(QDate(2025, 3, 5), QTime(9, 7, 42), Qt::LocalTime);
    f.dependencies = {QStringLiteral("a"), QStringLiteral("b")};
    f.homepageURL = QStringLiteral("https://example.com/y");
    const AISoftwarePtr fullItem = test::makeSoftware(f);
    const AISoftware& full = *fullItem;
    // Dependencies are joined with ", " into one cell, and the homepage is the only cell here
    // whose third member is true.
    EXPECT_EQ(Content::infoCells(full),
              (Cells{
                  {QStringLiteral("分类"), QStringLiteral("框架")},
                  {QStringLiteral("状态"), QStringLiteral("运行中")},
                  {QStringLiteral("本地版本"), QStringLiteral("1.0")},
                  {QStringLiteral("最新版本"), QStringLiteral("1.1")},
                  {QStringLiteral("安装时间"), QStringLiteral("2025-03-05 09:07")},
                  {QStringLiteral("依赖"), QStringLiteral("a, b")},
                  {QStringLiteral("主页"), QStringLiteral("https://example.com/y"), true},
              }));

    // A UTC time is shown in the local zone.
    test::SoftwareFields g = fields(QStringLiteral("z"), QStringLiteral("Z"));
    const QDateTime local(QDate(2025, 3, 5), QTime(9, 7), Qt::LocalTime);
    // This is the same instant expressed in UTC. Starting from a local time keeps the expected
    // text the same in whatever time zone the test runs.
    g.installedAt = local.toUTC();
    // Index 2 is the install time: category and status come first, and with no version set there
    // are no version cells in between.
    EXPECT_EQ(Content::infoCells(*test::makeSoftware(g))[2].value, QStringLiteral("2025-03-05 09:07"));
}

TEST(SoftwareDetailContent, AlertTextsWithNameAndVersion) {
    test::SoftwareFields f = fields(QStringLiteral("demo"), QStringLiteral("Demo Tool"));
    f.version = QStringLiteral("1.0");
    const AISoftwarePtr demoItem = test::makeSoftware(f);
    const AISoftware& demo = *demoItem;
    // Same id and name as demo but without a version, to reach the 当前版本未知 wording of noUpgrade.
    const AISoftwarePtr noVersionItem =
        test::makeSoftware(fields(QStringLiteral("demo"), QStringLiteral("Demo Tool")));
    const AISoftware& noVersion = *noVersionItem;
    const AISoftwarePtr hermesItem =
        test::makeSoftware(fields(QStringLiteral("hermes"), QStringLiteral("Hermes Agent")));
    const AISoftware& hermes = *hermesItem;
    const AISoftwarePtr openclawItem =
        test::makeSoftware(fields(QStringLiteral("openclaw"), QStringLiteral("OpenClaw")));
    const AISoftware& openclaw = *openclawItem;
    using A = Content::Alert;
    using R = Content::ButtonRole;
    // Each expected button is written as text, slash and role, for example "卸载/destructive".
    struct Case {
        const char* name;
        A alert;
        const AISoftware* software;
        const char* title;
        const char* message;
        QStringList buttons;
    };
    // The approvals warning depends on the software: this one ends by asking the user to reopen
    // the chat, the openclaw one with a liability notice and advice on which devices to use.
    const QString hermesText = QStringLiteral("关闭后，AI "
                                              "将可直接执行所有工具调用（联网搜索、运行命令、读写文件等），无"
                                              "需每次人工确认。\n\n⚠️ "
                                              "风险提示：如本机存有重要数据、敏感文件或用于生产环境，请勿关闭"
                                              "此保护。\n\n设置后请重新打开对话使配置生效。");
    // Adjacent literals join with nothing between them, so the splits do not show in the text, but
    // spaces and \n inside the quotes count.
    const QString openClawText = QStringLiteral(
        "关闭后，AI "
        "将可直接执行所有工具调用（联网搜索、运行命令、读写文件等），无需每次人工确认。\n\n⚠"
        "️"
        " "
        "风险提示：如本机存有重要数据、敏感文件或用于生产环境，请勿关闭此保护。一旦因关闭审批导致数据丢失、"
        "文件被修改或系统异常，责任由使用者自行承担，与本软件无关。\n\n仅建议在专用、受信任的私有设备上使用"
        "。");
    const Case cases[] = {
        {"uninstall",
         A::uninstall,
         &demo,
         "确认卸载",
         "确定要卸载 Demo Tool 吗？此操作不可撤销。",
         {"取消/cancel", "卸载/destructive"}},
        {"reinstall",
         A::reinstall,
         &demo,
         "已安装",
         "如需重新安装 Demo Tool，请先点击「卸载」按钮卸载后再安装。",
         {"确定/plain"}},
        {"reconfigure",
         A::reconfigure,
         &demo,
         "已配置",
         "如需重新配置 Demo Tool，请先点击「卸载」按钮卸载后再配置。",
         {"确定/plain"}},
        {"qq",
         A::reconnectQQ,
         &openclaw,
         "重新接入QQ",
         "QQ 机器人已接入，是否重新接入？",
         {"取消/cancel", "重新接入/plain"}},
        {"wechat",
         A::reconnectWeChat,
         &openclaw,
         "重新接入微信",
         "微信已接入，是否重新接入？",
         {"取消/cancel", "重新接入/plain"}},
        {"no upgrade", A::noUpgrade, &demo, "已是最新版本", "当前版本 1.0，已是最新版本", {"确定/plain"}},
        {"no upgrade, no version",
         A::noUpgrade,
         &noVersion,
         "已是最新版本",
         "当前版本未知，无可用升级",
         {"确定/plain"}},
    };
    auto roleName = [](R r) {
        return r == R::cancel ? "cancel" : r == R::destructive ? "destructive" : "plain";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Content::AlertContent alertContent = Content::alert(c.alert, *c.software);
        EXPECT_EQ(alertContent.title, QString::fromUtf8(c.title));
        EXPECT_EQ(alertContent.message, QString::fromUtf8(c.message));
        QStringList buttons;
        for (const auto& b : alertContent.buttons)
            buttons << b.text + QLatin1Char('/') + QLatin1String(roleName(b.role));
        EXPECT_EQ(buttons, c.buttons);
    }
    EXPECT_EQ(Content::alert(A::disableApprovals, hermes).message, hermesText);
    EXPECT_EQ(Content::alert(A::disableApprovals, openclaw).message, openClawText);
    EXPECT_EQ(Content::alert(A::disableApprovals, openclaw).buttons[1].text, QStringLiteral("确认关闭"));
    EXPECT_EQ(Content::alert(A::disableApprovals, openclaw).buttons[1].action,
              Content::AlertAction::disableApprovals);
    // The message comes from the third argument and is expected back unchanged under a fixed
    // title.
    const auto hermesAlert = Content::alert(A::hermesNotSupported, hermes, QStringLiteral("msg"));
    EXPECT_EQ(hermesAlert.title, QStringLiteral("暂不支持"));
    EXPECT_EQ(hermesAlert.message, QStringLiteral("msg"));
    // Index 1 is the confirming button, after cancel at index 0 as the table shows. Confirming a
    // reconnect must lead to the matching connect action, so swapping the QQ and WeChat actions
    // would fail here.
    EXPECT_EQ(Content::alert(A::uninstall, demo).buttons[1].action, Content::AlertAction::uninstall);
    EXPECT_EQ(Content::alert(A::reconnectQQ, demo).buttons[1].action, Content::AlertAction::showQQBotConnect);
    EXPECT_EQ(Content::alert(A::reconnectWeChat, demo).buttons[1].action,
              Content::AlertAction::showWeChatConnect);
}

} // namespace
} // namespace kavoro
