#pragma once

#include "models/AISoftware.h"
#include "models/SoftwareCatalogEntry.h"
#include "models/SoftwareCategory.h"
#include "models/SoftwareStatus.h"
#include "services/StepRunner.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kavoro {

class AgentIntegration;
class AuthService;
class SoftwareLibrary;

// The software page's controller: selection, search text and category, the output of the
// running command, the busy flag, the last error and the account-switch notice, with the page's
// side of the software operations and the agent flows. The items, their load and their
// operations are the library's (library()), the agents' own state is agents().
//
// Main thread only. Create it with std::make_shared: a running operation then keeps it alive
// to its end, also after the page has let go of it. Output that arrives after the controller
// is gone is dropped; status changes still reach the item and the status store.
class SoftwareListViewModel : public QObject, public std::enable_shared_from_this<SoftwareListViewModel> {
    Q_OBJECT
    Q_PROPERTY(kavoro::AISoftwarePtr selectedSoftware READ selectedSoftware WRITE setSelectedSoftware NOTIFY
                   selectedSoftwareChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(std::optional<kavoro::SoftwareCategory> selectedCategory READ selectedCategory WRITE
                   setSelectedCategory NOTIFY selectedCategoryChanged)
    Q_PROPERTY(QString terminalOutput READ terminalOutput NOTIFY terminalOutputChanged)
    Q_PROPERTY(bool isOperating READ isOperating NOTIFY isOperatingChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool showUserSwitchedAlert READ showUserSwitchedAlert WRITE setShowUserSwitchedAlert NOTIFY
                   showUserSwitchedAlertChanged)

public:
    // Everything the controller works with; sharedServices() gives the process-wide ones.
    struct Services {
        SoftwareLibrary& library;
        AgentIntegration& agents;
        // Tells of a change of account, which the page's load passes on to the user.
        AuthService& auth;
    };

    static Services sharedServices();

    explicit SoftwareListViewModel(QObject* parent = nullptr);
    explicit SoftwareListViewModel(Services services, QObject* parent = nullptr);
    ~SoftwareListViewModel() override;

    // The items and their operations.
    SoftwareLibrary& library() const { return m_services.library; }

    // Published state.
    AISoftwarePtr selectedSoftware() const { return m_selectedSoftware; }
    void setSelectedSoftware(AISoftwarePtr software);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    std::optional<SoftwareCategory> selectedCategory() const { return m_selectedCategory; }
    void setSelectedCategory(std::optional<SoftwareCategory> category);
    // The output of the running command, filtered of terminal control sequences. Of a long
    // output only the end is kept (what the terminal pane shows and a margin):
    // terminalOutputDropped() code units before it are gone.
    QString terminalOutput() const { return m_terminalOutput; }
    qint64 terminalOutputDropped() const { return m_terminalOutputDropped; }
    bool isOperating() const { return m_isOperating; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    bool showUserSwitchedAlert() const { return m_showUserSwitchedAlert; }
    void setShowUserSwitchedAlert(bool show);
    // The agents' configured set, connections and approval flag, with their change signals.
    AgentIntegration& agents() const { return m_services.agents; }

    // The library's load, then the configured agents and the account-switch notice.
    QCoro::Task<void> loadData();

    // Software operations; failures end in errorMessage.
    QCoro::Task<void> install(AISoftwarePtr software);
    QCoro::Task<void> upgrade(AISoftwarePtr software);
    QCoro::Task<void> uninstall(AISoftwarePtr software);
    QCoro::Task<void> cancelInstall(AISoftwarePtr software);
    QCoro::Task<void> start(AISoftwarePtr software);
    QCoro::Task<void> stop(AISoftwarePtr software);

    // Agent flows: their page state (pane, busy flag, error) here, the rest in agents().
    void checkConfigStatus();
    QCoro::Task<void> configure(AISoftwarePtr software);
    QCoro::Task<void> openChat(AISoftwarePtr software);
    QCoro::Task<void> openHermesChat(AISoftwarePtr software);
    // Reads the QQ channel from OpenClaw's configuration.
    void checkQQBotConnection();
    QCoro::Task<void> checkWeChatConnection();
    QCoro::Task<void> checkApprovalsStatus();
    QCoro::Task<void> disableApprovals();

signals:
    // Fired after a reported status change has been applied to an item, so observers of the
    // controller redraw.
    void changed();

    void selectedSoftwareChanged();
    void searchTextChanged();
    void selectedCategoryChanged();
    void terminalOutputChanged();
    void isOperatingChanged();
    void errorMessageChanged();
    void showUserSwitchedAlertChanged();

private:
    // The page's error alert says that the status could not be stored.
    void reportUnsavedStatus();
    // Writes a published field and announces it, only when the value changes.
    template <typename T> void assign(T& field, const T& value, void (SoftwareListViewModel::*changed)()) {
        if (field == value)
            return;
        field = value;
        emit(this->*changed)();
    }

    enum class Operation { install, upgrade, uninstall };

    std::shared_ptr<SoftwareListViewModel> keepAlive();
    std::function<void(const QString&)> outputHandler();
    // The pane as an agent flow writes it: chunks filtered, the flow's own lines as they are,
    // both at once on this thread.
    StepRunner::Log paneLog();
    QCoro::Task<void> runOperation(Operation operation, AISoftwarePtr software);
    QCoro::Task<void> restartOpenClawGateway(AISoftwarePtr software);

    void setTerminalOutput(const QString& text);
    void appendTerminalOutput(const QString& text);
    void setOperating(bool operating);
    void setErrorMessage(std::optional<QString> message);

    Services m_services;

    AISoftwarePtr m_selectedSoftware;
    QString m_searchText;
    std::optional<SoftwareCategory> m_selectedCategory;
    QString m_terminalOutput;
    qint64 m_terminalOutputDropped = 0;
    bool m_isOperating = false;
    std::optional<QString> m_errorMessage;
    bool m_showUserSwitchedAlert = false;
};

} // namespace kavoro
