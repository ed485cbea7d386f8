#pragma once

#include <QList>
#include <QString>

namespace kavoro {

class AISoftware;

// The texts of the software detail page that follow from the item: the cells of its
// information grid and the alerts its buttons raise.
class SoftwareDetailContent {
public:
    struct InfoCell {
        QString label;
        QString value;
        bool isLink = false;
        bool operator==(const InfoCell&) const = default;
    };

    enum class Alert {
        uninstall,
        reinstall,
        reconfigure,
        reconnectQQ,
        reconnectWeChat,
        noUpgrade,
        hermesNotSupported,
        disableApprovals,
    };

    enum class ButtonRole { plain, cancel, destructive };

    // What pressing an alert button does besides closing the alert.
    enum class AlertAction { none, uninstall, showQQBotConnect, showWeChatConnect, disableApprovals };

    struct AlertButton {
        QString text;
        ButtonRole role = ButtonRole::plain;
        AlertAction action = AlertAction::none;
    };

    struct AlertContent {
        QString title;
        QString message;
        QList<AlertButton> buttons;
    };

    static QList<InfoCell> infoCells(const AISoftware& software);
    // `hermesMessage` is the text of the "暂不支持" alert; the others are drawn from the item.
    static AlertContent alert(Alert alert, const AISoftware& software, const QString& hermesMessage = {});
    static QList<Alert> allAlerts();
};

} // namespace kavoro
