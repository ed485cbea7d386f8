#pragma once

#include "models/NamedColor.h"
#include "models/SoftwareStatus.h"

#include <QList>
#include <QString>

#include <optional>

namespace kavoro {

class AISoftware;
class SoftwareListViewModel;

// The buttons of the software detail page for one item in one state of the controller: which
// exist, in which row and order, how each looks, when it is disabled and what a press does.
// Built afresh at every redraw and at every press.
class SoftwareActionPlan {
public:
    // Everything the buttons depend on.
    struct Context {
        QString id;
        SoftwareStatus status = SoftwareStatus::notInstalled;
        bool configured = false;
        bool hasConfigCommand = false;
        bool busy = false;
        bool upgradable = false;
        bool weChatConnected = false;
        bool qqBotConnected = false;
        bool approvalsDisabled = false;
    };

    // What a press does: a controller operation, a page flag, or the "暂不支持" alert.
    enum class Command {
        none,
        install,
        cancelInstall,
        start,
        stop,
        upgrade,
        configure,
        openChat,
        openHermesChat,
        showReinstallAlert,
        showReconfigureAlert,
        showReconnectWeChatAlert,
        showWeChatConnect,
        showReconnectQQAlert,
        showQQBotConnect,
        showDisableApprovalsAlert,
        showNoUpgradeAlert,
        showUninstallAlert,
        hermesMessage,
    };

    enum class Style { prominent, bordered };
    enum class Kind { button, progress, busyText };

    struct Element {
        Kind kind = Kind::button;
        QString name; // stable object name of the control
        QString text;
        QString symbol;
        Style style = Style::prominent;
        std::optional<NamedColor> tint; // none: the style's own accent
        bool enabled = true;
        Command command = Command::none;
        QString message; // the "暂不支持" text of a hermesMessage command
    };

    QList<Element> firstRow;
    QList<Element> secondRow; // empty outside the installed states

    static SoftwareActionPlan make(const Context& context);
    // The context of `software` under `viewModel` as it is now.
    static Context context(const AISoftware& software, const SoftwareListViewModel& viewModel);

    // Every element of both rows, first row first.
    QList<Element> elements() const;
    // The element named `name`, if present.
    std::optional<Element> element(const QString& name) const;

    static bool isInstalledState(SoftwareStatus status);
    static bool isAgent(const QString& id);
};

} // namespace kavoro
