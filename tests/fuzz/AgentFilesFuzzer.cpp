// The agents' own files, as another program or a damaged disk may leave them: OpenClaw's
// approval and WeChat account files, Hermes' configuration; and the approvals switch-off of
// the Hermes configuration, which changes nothing but approval modes.
#include "FuzzSupport.h"

#include "services/HermesService.h"
#include "services/OpenClawService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace kavoro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::application();
    static QTemporaryDir home;
    const QByteArray input = fuzz::bytes(data, size);
    fuzz::writeFile(home.filePath(QStringLiteral(".openclaw/exec-approvals.json")), input);
    fuzz::writeFile(home.filePath(QStringLiteral(".openclaw/openclaw-weixin/accounts.json")), input);
    fuzz::writeFile(home.filePath(QStringLiteral(".hermes/config.yaml")), input);

    OpenClawService openClaw([] { return home.path(); });
    (void)openClaw.isApprovalsDisabled();
    (void)openClaw.isWeChatConnected();
    (void)openClaw.isQQBotConnected();
    HermesService hermes(home.path());
    (void)hermes.isWeChatConnected();
    (void)hermes.isApprovalsDisabled();

    if (const auto text = HermesService::readText(hermes.configPath())) {
        const QString off = HermesService::textWithApprovalsOff(*text);
        if (text->contains(QLatin1String("approvals:"))) {
            fuzz::require(off.size() <= text->size(), "only approval modes change, each to a shorter one");
        } else {
            fuzz::require(off.startsWith(*text), "the configuration is kept and the block appended");
            fuzz::require(off.contains(QLatin1String("mode: \"off\"")), "the appended block switches off");
        }
    }
    return 0;
}
