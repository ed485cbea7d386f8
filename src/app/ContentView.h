#pragma once

#include "app/NavigationItem.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace kavoro {

class AuthService;
class Bundle;
class SidebarRow;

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

    ContentView(AuthService& authService, const Bundle& bundle, QWidget* parent = nullptr);
    ContentView(AuthService& authService, const Bundle& bundle, Pages pages, QWidget* parent = nullptr);

    std::optional<NavigationItem> selectedItem() const { return m_selectedItem; }
    void select(NavigationItem item);
    // The page in the detail area.
    QWidget* currentPage() const { return m_page; }
    // The password sheet while it is open.
    QDialog* changePasswordSheet() const { return m_changePasswordSheet; }

    // "v" and the bundle's short version, "v1.0" when it has none.
    static QString versionText(const Bundle& bundle);

private:
    QWidget* makeSidebar(const Bundle& bundle);
    QWidget* makeUserMenuButton(QWidget* parent);
    QWidget* makePage(std::optional<NavigationItem> item);
    void showPage();
    void showChangePassword();
    void updateDisplayName();

    AuthService& m_authService;
    Pages m_pages;
    std::optional<NavigationItem> m_selectedItem = NavigationItem::dashboard;
    QList<SidebarRow*> m_rows;
    QWidget* m_detailArea = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;
    QPointer<QWidget> m_page;
    QLabel* m_displayNameLabel = nullptr;
    QMenu* m_userMenu = nullptr;
    QPointer<QDialog> m_changePasswordSheet;
};

} // namespace kavoro
