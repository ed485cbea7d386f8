#pragma once

#include "app/NavigationItem.h"
#include "models/AppVersionInfo.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

class QMessageBox;
class QToolButton;

namespace kavoro {

class AuthService;
class ElidingLabel;
class Bundle;
class SidebarRow;
class UpdateCheckService;

// The main window's content while a user is signed in: the sidebar with the pages, the
// version row and the user menu, beside the detail area with the selected page. Each
// selection builds its page afresh.
class ContentView : public QWidget {
    Q_OBJECT

public:
    // How the dashboard page and the password sheet are made; empty: on the shared services.
    struct Pages {
        std::function<QWidget*()> dashboard;
        std::function<QDialog*(QWidget* parent)> changePassword;
    };

    // `updater` null: the shared self-updater.
    ContentView(AuthService& authService, const Bundle& bundle, QWidget* parent = nullptr,
                UpdateCheckService* updater = nullptr);
    ContentView(AuthService& authService, const Bundle& bundle, Pages pages, QWidget* parent = nullptr,
                UpdateCheckService* updater = nullptr);

    std::optional<NavigationItem> selectedItem() const { return m_selectedItem; }
    void select(NavigationItem item);
    // The page in the detail area.
    QWidget* currentPage() const { return m_page; }
    // The password sheet while it is open.
    QDialog* changePasswordSheet() const { return m_changePasswordSheet; }

    // The update found by the sidebar's update button, while its sheet is open.
    std::optional<AppVersionInfo> availableUpdate() const { return m_availableUpdate; }
    // What the update button does: the update check, and the sheet for a found update.
    void checkForUpdates();
    // While the update button's check runs: the button is disabled and shows a spinner.
    bool isCheckingUpdate() const { return m_isCheckingUpdate; }
    // The "已是最新版本" alert of a check that found nothing, while it is open.
    QMessageBox* noUpdateAlert() const { return m_noUpdateAlert; }

    // "v" and the bundle's short version, "v1.0" when it has none.
    static QString versionText(const Bundle& bundle);

private:
    QWidget* makeSidebar(const Bundle& bundle);
    QWidget* makeUserMenuButton(QWidget* parent);
    QWidget* makePage(std::optional<NavigationItem> item);
    void showPage();
    void showChangePassword();
    void updateDisplayName();
    void setCheckingUpdate(bool checking);
    void showNoUpdateAlert();

    AuthService& m_authService;
    Pages m_pages;
    std::optional<NavigationItem> m_selectedItem = NavigationItem::dashboard;
    QList<SidebarRow*> m_rows;
    QWidget* m_detailArea = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;
    QPointer<QWidget> m_page;
    ElidingLabel* m_displayNameLabel = nullptr;
    QPushButton* m_userMenuButton = nullptr;
    QMenu* m_userMenu = nullptr;
    QPointer<QDialog> m_changePasswordSheet;
    UpdateCheckService& m_updater;
    std::optional<AppVersionInfo> m_availableUpdate;
    QToolButton* m_updateButton = nullptr;
    QWidget* m_updateSpinner = nullptr;
    bool m_isCheckingUpdate = false;
    QPointer<QMessageBox> m_noUpdateAlert;
};

} // namespace kavoro
