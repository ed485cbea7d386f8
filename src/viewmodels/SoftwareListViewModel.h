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
class APIService;
class AuthService;
class ResourceLocator;
class SoftwareDetectionService;
class SoftwareInstallService;
class SoftwareMonitorService;
class SoftwareStore;

// The software page's controller: the items and the catalog, selection and filter, the output
// of the running command, the busy flag and the last error, with the catalog load, the status
// refresh, the software operations and the page's side of the agent flows (the agents' own
// state is agents()).
//
// Main thread only. Create it with std::make_shared: a running operation then keeps it alive
// to its end, also after the page has let go of it. Output that arrives after the controller
// is gone is dropped; status changes still reach the item and the status store.
class SoftwareListViewModel : public QObject, public std::enable_shared_from_this<SoftwareListViewModel> {
    Q_OBJECT
    Q_PROPERTY(QList<kavoro::AISoftwarePtr> softwareList READ softwareList NOTIFY softwareListChanged)
    Q_PROPERTY(QList<kavoro::SoftwareCatalogEntry> catalog READ catalog NOTIFY catalogChanged)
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
        SoftwareDetectionService& detection;
        SoftwareInstallService& installer;
        SoftwareMonitorService& monitor;
        SoftwareStore& store;
        AgentIntegration& agents;
        // Tells of a change of account, which the page's load passes on to the user.
        AuthService& auth;
        const ResourceLocator& resources;
        // The server catalog: a non-empty list, or nothing.
        std::function<QCoro::Task<std::optional<QList<SoftwareCatalogEntry>>>()> loadServerCatalog;
    };

    static Services sharedServices();

    explicit SoftwareListViewModel(QObject* parent = nullptr);
    explicit SoftwareListViewModel(Services services, QObject* parent = nullptr);
    ~SoftwareListViewModel() override;

    // Published state.
    QList<AISoftwarePtr> softwareList() const { return m_softwareList; }
    QList<SoftwareCatalogEntry> catalog() const { return m_catalog; }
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

    // The items that pass the search (case-insensitive containment in the name or else the
    // description, under the user's locale) and the category filter, in list order.
    QList<AISoftwarePtr> filteredSoftware() const;
    // A newer catalog version with an upgrade command: the installed version is known and
    // does not contain the latest one.
    bool hasUpgrade(const AISoftware& software) const;

    // Catalog load (service, resource file, built-in list), merge into the store's list,
    // status and version refresh, configured agents and the account-switch notice.
    QCoro::Task<void> loadData();
    // The same load for another page (the dashboard at launch): a load it runs itself is kept
    // for the software page's next visit, which takes it instead of loading again. A change
    // of account is left for that visit to tell.
    QCoro::Task<void> loadDataForNextVisit();
    QCoro::Task<void> detectAllStatus();
    QCoro::Task<void> detectLocalVersions();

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

    void softwareListChanged();
    void catalogChanged();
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
    QCoro::Task<void> runLoad(bool keepForNextVisit);
    std::function<void(const QString&)> outputHandler();
    // The pane as an agent flow writes it: chunks filtered, the flow's own lines as they are,
    // both at once on this thread.
    StepRunner::Log paneLog();
    std::function<void(SoftwareStatus)> statusHandler(AISoftwarePtr software, Operation operation);
    QCoro::Task<void> runOperation(Operation operation, AISoftwarePtr software);
    QCoro::Task<void> restartOpenClawGateway(AISoftwarePtr software);

    void mergeCatalog();

    void setSoftwareList(const QList<AISoftwarePtr>& list);
    void setCatalog(const QList<SoftwareCatalogEntry>& catalog);
    void setTerminalOutput(const QString& text);
    void appendTerminalOutput(const QString& text);
    void setOperating(bool operating);
    void setErrorMessage(std::optional<QString> message);

    Services m_services;

    QList<AISoftwarePtr> m_softwareList;
    QList<SoftwareCatalogEntry> m_catalog;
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
