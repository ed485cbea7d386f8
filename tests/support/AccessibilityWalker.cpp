/*
 * Gathers the accessibility faults of a live window as lines of text in one list that three passes
 * append to. The first pass walks the tree of accessibility interfaces, the second moves the
 * keyboard focus from control to control and compares pictures taken with and without it, and the
 * third looks at message boxes. The focus pass runs the event loop and needs a window that can
 * take the focus; controls that do not get it are passed over.
 */
#include "support/AccessibilityWalker.h"

#include "ui/Symbols.h"
#include "views/components/AlertBox.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWebEngineView>
#include <QWidget>

#include <set>

namespace kavoro::test {

namespace {

// Roles outside this list, such as static text or plain containers, may go unnamed without being
// reported.
bool needsName(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::PageTab:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::Tree:
    case QAccessible::TreeItem:
    case QAccessible::Table:
    case QAccessible::ProgressBar:
    case QAccessible::Terminal:
        return true;
    default:
        return false;
    }
}

// Private use characters count anywhere in the text, but an internal symbol name counts only when
// it is the whole trimmed text: "magnifyingglass" alone is reported, a sentence containing that
// word is not. The list of names is fetched once and kept.
bool readsASymbol(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF)
            return true;
    static const QStringList names = Symbols::names();
    return names.contains(text.trimmed());
}

// Starts with the object itself, so the web view counts as inside too. A null object, as an
// interface without a QObject gives, yields false.
bool insideWebContents(QObject* object) {
    for (QObject* o = object; o; o = o->parent())
        if (qobject_cast<QWebEngineView*>(o))
            return true;
    return false;
}

// One step of a problem's path: the role as its number, the name cut to 24 characters, then the
// object name if there is one. A button named "Send" with the object name "send" reads: 43 "Send"
// #send.
QString describe(QAccessibleInterface* iface) {
    QString name = iface->text(QAccessible::Name);
    if (name.size() > 24)
        name = name.left(24) + QStringLiteral("…");
    QString text = QStringLiteral("%1 \"%2\"").arg(int(iface->role())).arg(name);
    if (QObject* o = iface->object(); o && !o->objectName().isEmpty())
        text += QStringLiteral(" #") + o->objectName();
    return text;
}

// The seen set and the depth limit of 60 make the recursion end even if the tree leads back to an
// interface already visited. An invisible node ends its branch, so nothing below it is reported.
void walk(QAccessibleInterface* iface, const QString& path, QStringList& problems, int depth,
          std::set<QAccessibleInterface*>& seen) {
    if (!iface || !iface->isValid() || depth > 60 || !seen.insert(iface).second)
        return;
    const QAccessible::State state = iface->state();
    if (state.invisible)
        return;
    const QString here = path.isEmpty() ? describe(iface) : path + QStringLiteral(" / ") + describe(iface);
    const QAccessible::Role role = iface->role();
    const QString name = iface->text(QAccessible::Name);
    if (needsName(role) && name.trimmed().isEmpty())
        problems << here + QStringLiteral(": a control without a name");
    // These texts are checked for every visited node, whatever its role, so a label that shows a
    // glyph is reported as well as a button.
    for (const auto& [kind, label] :
         {std::pair{QAccessible::Name, "name"}, std::pair{QAccessible::Description, "description"},
          std::pair{QAccessible::Value, "value"}}) {
        if (readsASymbol(iface->text(kind)))
            problems << here + QStringLiteral(": its %1 reads a symbol").arg(QLatin1String(label));
    }
    // Placed after the checks, so the web view's own name is still judged and only its children
    // are skipped.
    if (insideWebContents(iface->object()))
        return;
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), here, problems, depth + 1, seen);
}

// isVisible() stays true for a widget scrolled or clipped out of view; the empty visible region
// tells that case apart.
bool shownInWindow(QWidget* widget) {
    return widget->isVisible() && !widget->visibleRegion().isEmpty();
}

// In a dialog, the default button is drawn alike with and without the focus (and an
// auto-default button with the focus is drawn as the default one): whether its focus shows is
// a matter of the whole dialog with the focus on it or on another of its controls.
bool isDialogDefault(QWidget* window, QWidget* widget) {
    auto* push = qobject_cast<QPushButton*>(widget);
    return push && qobject_cast<QDialog*>(window) && (push->autoDefault() || push->isDefault());
}

// Takes the first other control that Tab can reach in the same window. The window() comparison
// leaves out children that are windows of their own; null means the focus has nowhere else to go.
QWidget* dialogControlElsewhere(QWidget* window, QWidget* button) {
    for (QWidget* other : window->findChildren<QWidget*>())
        if (other != button && other->window() == window && (other->focusPolicy() & Qt::TabFocus) &&
            other->isEnabled() && shownInWindow(other))
            return other;
    return nullptr;
}

void checkFocusShows(QWidget* window, QStringList& problems) {
    QWidget* previous = QApplication::focusWidget();
    // As after a Tab key: styles draw the focus of a window the keyboard has been used in.
    window->setAttribute(Qt::WA_KeyboardFocusChange);
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // A widget with a focus proxy hands the focus on and would not hold it itself, so it is
        // left out here.
        if (w->window() != window || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() ||
            !shownInWindow(w) || insideWebContents(w) || w->focusProxy())
            continue;
        const bool dialogDefault = isDialogDefault(window, w);
        QWidget* elsewhere = dialogDefault ? dialogControlElsewhere(window, w) : nullptr;
        if (dialogDefault && !elsewhere)
            continue; // the dialog's only control: the focus cannot be anywhere else
        // An ordinary control is pictured alone. For a dialog's default button the whole window is
        // pictured, because the difference may show on the control the focus came from.
        QWidget* shot = elsewhere ? window : w;
        if (elsewhere)
            elsewhere->setFocus(Qt::TabFocusReason);
        else
            w->clearFocus();
        // Lets pending focus and style changes take effect before the picture is taken; otherwise
        // both pictures could show the same state.
        QCoreApplication::processEvents();
        const QImage without = shot->grab().toImage();
        w->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        if (!w->hasFocus())
            continue; // the window system keeps focus elsewhere; nothing to judge
        const QImage with = shot->grab().toImage();
        w->clearFocus();
        // An exact comparison of images: a single differing pixel counts as a visible focus.
        if (with == without) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
            problems << (iface ? describe(iface) : w->objectName()) +
                            QStringLiteral(" (%1): its keyboard focus does not show")
                                .arg(QLatin1String(w->metaObject()->className()));
        }
    }
    // Puts the focus back where it was, as the loop leaves it cleared or on the last control
    // tried.
    if (previous)
        previous->setFocus();
}

// Qt gives an alert's informative text the width of its title and wraps Chinese text, which
// has no spaces, anywhere in it: a line that fits must be drawn whole.
void checkAlertLines(QMessageBox* box, const QString& title, QStringList& problems) {
    // This is the object name Qt gives the label inside QMessageBox. If no such label is found or
    // shown, the check passes without judging anything.
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    if (!label || !label->isVisible())
        return;
    for (const QString& line : box->informativeText().split(QLatin1Char('\n'))) {
        // Measures the line as if drawn unwrapped. A line wider than widestLine is allowed to
        // wrap; a narrower one is reported when the label has less room, such as a 200 pixel line
        // in a 150 pixel label with widestLine at 200 or more.
        const int width = label->fontMetrics().horizontalAdvance(line);
        if (width <= AlertBox::widestLine && label->contentsRect().width() < width)
            problems << title + QStringLiteral(": the line \"%1\" breaks").arg(line);
    }
}

void checkAlert(QWidget* window, QStringList& problems) {
    auto* box = qobject_cast<QMessageBox*>(window);
    if (!box)
        return;
    const QString title = QStringLiteral("alert \"%1\"").arg(box->text());
    checkAlertLines(box, title, problems);
    // The first button with the reject role stands for cancel. An alert without one, such as a
    // notice with a lone OK button, has nothing to cancel and is not judged further.
    QAbstractButton* cancel = nullptr;
    for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QMessageBox::RejectRole && !cancel)
            cancel = b;
    if (!cancel)
        return;
    // An alert with no default button set is reported too, since null differs from the cancel
    // button.
    if (box->defaultButton() != cancel)
        problems << title + QStringLiteral(": Return does not take the cancel button");
    if (box->escapeButton() != cancel)
        problems << title + QStringLiteral(": Escape does not take the cancel button");
}

} // namespace

// The tree is read first, while the window is still as the caller left it; checkFocusShows then
// moves the focus and processes events.
QStringList AccessibilityWalker::problems(QWidget* window) {
    QStringList problems;
    std::set<QAccessibleInterface*> seen;
    walk(QAccessible::queryAccessibleInterface(window), QString(), problems, 0, seen);
    checkFocusShows(window, problems);
    checkAlert(window, problems);
    return problems;
}

QStringList AccessibilityWalker::problemsOfVisibleWindows() {
    QStringList problems;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            problems << AccessibilityWalker::problems(window);
    return problems;
}

} // namespace kavoro::test
