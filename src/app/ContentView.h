#pragma once

#include "app/NavigationItem.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QMenu;
class QPushButton;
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
    ContentView(AuthService& authService, const Bundle& bundle, QWidget* parent = nullptr);

    std::optional<NavigationItem> selectedItem() const { return m_selectedItem; }
    void select(NavigationItem item);
    // The page in the detail area.
    QWidget* currentPage() const { return m_page; }

    // "v" and the bundle's short version, "v1.0" when it has none.
    static QString versionText(const Bundle& bundle);

private:
    QWidget* makeSidebar(const Bundle& bundle);
    QWidget* makeUserMenuButton(QWidget* parent);
    QWidget* makePage(std::optional<NavigationItem> item);
    void showPage();
    void updateDisplayName();

    AuthService& m_authService;
    std::optional<NavigationItem> m_selectedItem = NavigationItem::dashboard;
    QList<SidebarRow*> m_rows;
    QWidget* m_detailArea = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;
    QPointer<QWidget> m_page;
    QLabel* m_displayNameLabel = nullptr;
    QPushButton* m_userMenuButton = nullptr;
    QMenu* m_userMenu = nullptr;
};

} // namespace kavoro
