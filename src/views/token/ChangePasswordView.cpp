/*
 * Lets the user enter the old password and the new one twice, then sends the change and shows how
 * it ended. Each edit passes through filterField and refresh, while the confirm button queues
 * changePassword, which validates, awaits the request and ends in an error text or in the success
 * alert. The error text and the loading flag are the sheet's state: their setters store a value
 * and call refresh, which works out the label, button, spinner and height from it. Finishing the
 * alert accepts the dialog.
 */
#include "views/token/ChangePasswordView.h"

#include "ui/Theme.h"
#include "utilities/DisplayText.h"
#include "utilities/FireAndForget.h"
#include "viewmodels/ChangePasswordForm.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/AlertBox.h"
#include "views/components/SheetFrame.h"
#include "views/components/SheetHeader.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavoro {

ChangePasswordView::ChangePasswordView(QWidget* parent) : ChangePasswordView(ChangePasswordForm(), parent) {}

ChangePasswordView::ChangePasswordView(TokenAPIService& tokens, QWidget* parent)
    : ChangePasswordView(ChangePasswordForm(tokens), parent) {}

// The two public constructors delegate here, so the widgets are built in one place whichever
// service the form uses.
ChangePasswordView::ChangePasswordView(ChangePasswordForm rules, QWidget* parent)
    : QDialog(parent), m_form(rules) {
    SheetFrame::setUp(this, QStringLiteral("changePasswordView"), QStringLiteral("修改密码"));
    setFixedWidth(sheetWidth);

    auto* header = new SheetHeader(QStringLiteral("修改密码"), SheetHeader::Close::corner, this);
    m_close = header->closeButton();

    // Form.
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("passwordForm"));
    // This layout must be installed before the first addField call, which appends to
    // form->layout().
    auto* fields = new QVBoxLayout(form);
    fields->setContentsMargins(20, 20, 20, 20);
    fields->setSpacing(16);
    m_oldPassword = addField(QStringLiteral("当前密码"), QStringLiteral("请输入当前密码"),
                             QStringLiteral("oldPasswordField"), form);
    m_newPassword = addField(QStringLiteral("新密码"), QStringLiteral("请输入新密码（至少6位）"),
                             QStringLiteral("newPasswordField"), form);
    m_confirmPassword = addField(QStringLiteral("确认新密码"), QStringLiteral("请再次输入新密码"),
                                 QStringLiteral("confirmPasswordField"), form);
    m_error = new QLabel(form);
    m_error->setObjectName(QStringLiteral("errorLabel"));
    // Plain text keeps markup in a message visible as characters instead of rendering it.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(Theme::font(Theme::TextStyle::caption));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(Theme::red())));
    m_error->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fields->addWidget(m_error);

    // Buttons.
    auto* footer = new QWidget(this);
    auto* buttons = new QHBoxLayout(footer);
    buttons->setContentsMargins(20, 20, 20, 20);
    m_cancel = new QPushButton(QStringLiteral("取消"), footer);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // Push buttons in a dialog are auto-default unless told otherwise; without this, Enter with
    // the focus on this button would cancel instead of reaching the default button.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    m_confirm = new QPushButton(QStringLiteral("确认修改"), footer);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    m_confirm->setAccessibleName(QStringLiteral("确认修改"));
    m_confirm->setDefault(true);
    // Measured while the caption is still set, because refresh blanks it during a request and the
    // button would shrink. A hint of 88 gives 88, a hint of 40 gives 60.
    m_confirm->setMinimumWidth(qMax(60, m_confirm->sizeHint().width()));
    // A child of the button but in no layout, so refresh has to place it by hand.
    m_spinner = new ActivityIndicator(14, Theme::secondaryLabel(), m_confirm);
    m_spinner->setObjectName(QStringLiteral("progressIndicator"));
    m_spinner->setAccessibleName(QStringLiteral("正在修改"));
    m_spinner->hide();
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // A new main-thread task that nobody awaits: closing the sheet does not stop it.
        QMetaObject::invokeMethod(
            this,
            [self = QPointer<ChangePasswordView>(this)] {
                if (self)
                    fireAndForget(self->changePassword());
            },
            Qt::QueuedConnection);
    });
    buttons->addWidget(m_confirm);

    SheetFrame::arrange(this, header, form, footer, 0);

    for (QLineEdit* field : {m_oldPassword, m_newPassword, m_confirmPassword})
        connect(field, &QLineEdit::textChanged, this, [this, field] {
            filterField(field);
            refresh();
        });
    // The keyboard goes through the fields first, then the buttons, the close button last.
    setTabOrder(m_oldPassword, m_newPassword);
    setTabOrder(m_newPassword, m_confirmPassword);
    setTabOrder(m_confirmPassword, m_cancel);
    setTabOrder(m_cancel, m_confirm);
    setTabOrder(m_confirm, m_close);
    // Needs all the widgets above: it gives the button, error line and spinner their first state
    // and sets the first height.
    refresh();
    m_oldPassword->setFocus();
}

ChangePasswordView::~ChangePasswordView() = default;

QLineEdit* ChangePasswordView::addField(const QString& label, const QString& placeholder, const QString& name,
                                        QWidget* form) {
    auto* group = new QVBoxLayout;
    group->setSpacing(6);
    auto* caption = new QLabel(label, form);
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(Theme::font(Theme::TextStyle::caption));
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(Theme::secondaryLabel())));
    auto* field = new QLineEdit(form);
    field->setObjectName(name);
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(label);
    caption->setBuddy(field);
    group->addWidget(caption);
    group->addWidget(field);
    // The cast is unchecked, so the form's layout has to be a QVBoxLayout. Fields appear in the
    // order of the calls.
    static_cast<QVBoxLayout*>(form->layout())->addLayout(group);
    return field;
}

// Strips what asciiOnly rejects after an edit. If it drops 密 from "ab密c" with the cursor at 3, the
// text before the cursor shrinks to "ab" and the cursor lands at 2 in "abc".
void ChangePasswordView::filterField(QLineEdit* field) {
    const QString text = field->text();
    const QString ascii = ChangePasswordForm::asciiOnly(text);
    // This return also ends the recursion: the setText below emits textChanged, which calls this
    // method again with the filtered text.
    if (ascii == text)
        return;
    // The cursor stays after what was kept of the text before it.
    const int cursor = int(ChangePasswordForm::asciiOnly(text.left(field->cursorPosition())).size());
    // setText moves the cursor to the end, so the position is worked out before it and restored
    // after it.
    field->setText(ascii);
    field->setCursorPosition(cursor);
}

void ChangePasswordView::setErrorMessage(const QString& message) {
    m_errorMessage = message;
    refresh();
    // Announced only after refresh, when the label already holds the text and is visible. An empty
    // message just clears the line.
    if (!message.isEmpty()) {
        // A screen reader announces the failure; the focus stays where the user is.
        QAccessibleEvent event(m_error, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    }
}

void ChangePasswordView::setLoading(bool loading) {
    m_isLoading = loading;
    refresh();
}

// Runs in one go up to the co_await, then resumes when the request ends. Both passwords are copied
// first, so later edits do not change what is sent.
QCoro::Task<void> ChangePasswordView::changePassword() {
    // Two quick clicks can both be queued; the second one finds the flag set by the first and
    // stops here.
    if (m_isLoading)
        co_return;
    // The coroutine can outlive the sheet, so no member may be touched after the co_await until
    // this pointer is checked.
    const QPointer<ChangePasswordView> self(this);
    setErrorMessage(QString());
    const QString oldPassword = m_oldPassword->text();
    const QString newPassword = m_newPassword->text();
    // A failed check returns before the loading flag is set, so there is nothing to undo.
    if (const auto problem =
            ChangePasswordForm::validationError(oldPassword, newPassword, m_confirmPassword->text())) {
        setErrorMessage(*problem);
        co_return;
    }
    setLoading(true);
    const std::optional<QString> failure = co_await m_form.submit(oldPassword, newPassword);
    // A sheet closed meanwhile shows nothing of the outcome.
    if (!self)
        co_return;
    // An empty optional means the change succeeded; otherwise it holds the text to show.
    if (failure) {
        setErrorMessage(*failure);
    } else {
        m_showSuccess = true;
        presentSuccess();
    }
    // The alert is opened without blocking, so this runs while it is still on screen.
    setLoading(false);
}

// Opens no alert over a hidden sheet and no second one while the first exists; the QPointer turns
// null once the alert is deleted.
void ChangePasswordView::presentSuccess() {
    if (!isVisible() || m_successAlert)
        return;
    auto* alert = new QMessageBox(QMessageBox::Information, QStringLiteral("密码修改成功"),
                                  QStringLiteral("密码修改成功"), QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("passwordChangedAlert"));
    alert->setInformativeText(QStringLiteral("下次登录时请使用新密码。"));
    AlertBox::keepLinesWhole(alert);
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowModality(Qt::WindowModal);
    QPushButton* ok = alert->addButton(QStringLiteral("好的"), QMessageBox::AcceptRole);
    alert->setDefaultButton(ok);
    alert->setEscapeButton(ok);
    // Runs however the alert is ended, so the sheet closes in each case. The alert is still
    // emitting this signal, hence deleteLater instead of delete.
    connect(alert, &QMessageBox::finished, this, [this, alert] {
        m_showSuccess = false;
        alert->deleteLater();
        accept();
    });
    m_successAlert = alert;
    alert->open();
}

void ChangePasswordView::refresh() {
    // The service's own words: bounded, so a hostile reply cannot stall the sheet.
    m_error->setText(DisplayText::paragraph(m_errorMessage));
    m_error->setVisible(!m_errorMessage.isEmpty());
    m_confirm->setEnabled(ChangePasswordForm::canConfirm(m_oldPassword->text(), m_newPassword->text(),
                                                         m_confirmPassword->text(), m_isLoading));
    // The caption makes room for the spinner; the accessible name set in the constructor still
    // names the blank button.
    m_confirm->setText(m_isLoading ? QString() : QStringLiteral("确认修改"));
    m_spinner->setVisible(m_isLoading);
    if (m_isLoading) {
        const QSize size = m_spinner->sizeHint();
        // Centred in the button: for a button of 88 by 32 and a spinner of 14 by 14 the corner is
        // at (37, 9).
        m_spinner->setGeometry(
            QRect(QPoint((m_confirm->width() - size.width()) / 2, (m_confirm->height() - size.height()) / 2),
                  size));
    }
    // Comes last, because showing or hiding the error line changes the height the sheet needs.
    fitHeight();
}

// Sets the sheet to the exact height of its content, so it shrinks again when the error line goes.
void ChangePasswordView::fitHeight() {
    QLayout* layout = this->layout();
    if (!layout)
        return;
    // The error line comes and goes inside the form: its layout first, then the sheet's.
    QWidget* form = m_error->parentWidget();
    form->layout()->invalidate();
    form->updateGeometry();
    layout->invalidate();
    // The error text wraps, so the height depends on the width; it is asked for at the same
    // sheetWidth the constructor fixed.
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(sheetWidth)
                                                   : layout->totalSizeHint().height();
    setFixedHeight(height);
}

} // namespace kavoro
