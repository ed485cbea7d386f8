#pragma once

#include "models/AISoftware.h"
#include "models/SoftwareCatalogEntry.h"
#include "viewmodels/SoftwareActionPlan.h"
#include "viewmodels/SoftwareDetailContent.h"

#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>

#include <functional>

#include <memory>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace kavoro {

class ActivityIndicator;
class ElidingLabel;
class InfoRow;
class SoftwareListViewModel;
class SymbolLabel;
class TerminalOutputView;

// The detail of the selected software item: header, action buttons, error banner, facts,
// terminal pane, the alerts its buttons raise, and for the two agents the refresh of their
// connection state each time it comes into view. Everything shown follows the item and the
// controller; the page's own state is the flags of its alerts and sheets.
class SoftwareDetailView : public QScrollArea {
    Q_OBJECT

public:
    using Alert = SoftwareDetailContent::Alert;
    enum class Sheet { qqBotConnect, weChatConnect };

    SoftwareDetailView(AISoftwarePtr software, std::shared_ptr<SoftwareListViewModel> viewModel,
                       QWidget* parent = nullptr);

    AISoftwarePtr software() const { return m_software; }
    bool isAlertShown(Alert alert) const { return m_alerts.value(alert) != nullptr; }
    QMessageBox* alertBox(Alert alert) const { return m_alerts.value(alert); }
    QString hermesNotSupportedMessage() const { return m_hermesNotSupportedMessage; }
    TerminalOutputView* terminal() const { return m_terminal; }

    // Runs what a press of the named action button does, as the button would.
    void press(const QString& buttonName);

signals:
    // A connection sheet is being presented, with the install command of the item's catalog
    // entry; when it closes the page re-reads the state it may have changed.
    void sheetRequested(kavoro::SoftwareDetailView::Sheet sheet, const QString& installCommand);
    // The appearance refresh of an agent's state has finished.
    void agentStateRefreshed();

private:
    void refresh();
    void refreshHeader();
    void refreshActions();
    void applyElement(QWidget* widget, const SoftwareActionPlan::Element& element);
    QPushButton* actionButton(int row, int index);
    bool actionsHaveFocus() const;
    void updateTabOrder();
    void refreshError();
    void refreshInfo();
    void refreshTerminal();
    void run(SoftwareActionPlan::Command command, const QString& message);
    void showAlert(Alert alert);
    void presentSheet(Sheet sheet);

    AISoftwarePtr m_software;
    std::shared_ptr<SoftwareListViewModel> m_viewModel;

    ElidingLabel* m_name = nullptr;
    ElidingLabel* m_description = nullptr;
    QLabel* m_category = nullptr;
    SymbolLabel* m_statusSymbol = nullptr;
    QLabel* m_status = nullptr;
    // The action block: two rows whose widgets are made once and then changed in place, so
    // keyboard focus and a screen reader's position survive a change of state.
    struct ActionRow {
        QWidget* widget = nullptr;
        QHBoxLayout* layout = nullptr;
        QList<QPushButton*> buttons;
        ActivityIndicator* spinner = nullptr;
        QLabel* busyText = nullptr;
        QList<QWidget*> shown;
    };
    QWidget* m_actions = nullptr;
    ActionRow m_actionRows[2];
    QPointer<QWidget> m_focusParked; // for one redraw
    QWidget* m_errorBanner = nullptr;
    QLabel* m_errorText = nullptr;
    QGridLayout* m_infoGrid = nullptr;
    QList<InfoRow*> m_infoRows;
    TerminalOutputView* m_terminal = nullptr;

    QMap<Alert, QPointer<QMessageBox>> m_alerts;
    QString m_hermesNotSupportedMessage;
};

} // namespace kavoro
