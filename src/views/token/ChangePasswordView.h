#pragma once

#include "viewmodels/ChangePasswordForm.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;

namespace kavoro {

class ActivityIndicator;
class TokenAPIService;

// The sheet that changes the account's password: current, new and repeated password, the
// local checks, the service's refusal under the fields and a success alert that closes the
// sheet. It touches nothing of the session.
class ChangePasswordView : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 360;

    explicit ChangePasswordView(QWidget* parent = nullptr);
    explicit ChangePasswordView(TokenAPIService& tokens, QWidget* parent = nullptr);
    ~ChangePasswordView() override;

    QLineEdit* oldPasswordField() const { return m_oldPassword; }
    QLineEdit* newPasswordField() const { return m_newPassword; }
    QLineEdit* confirmPasswordField() const { return m_confirmPassword; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    QAbstractButton* closeButton() const { return m_close; }
    QMessageBox* successAlert() const { return m_successAlert; }

    QString errorMessage() const { return m_errorMessage; }
    bool isLoading() const { return m_isLoading; }
    bool showSuccess() const { return m_showSuccess; }

    // The local checks, then the request; its outcome ends under the fields or in the alert.
    QCoro::Task<void> changePassword();

private:
    ChangePasswordView(ChangePasswordForm rules, QWidget* parent);

    QLineEdit* addField(const QString& label, const QString& placeholder, const QString& name, QWidget* form);
    void filterField(QLineEdit* field);
    void setErrorMessage(const QString& message);
    void setLoading(bool loading);
    void presentSuccess();
    void refresh();
    void fitHeight();

    ChangePasswordForm m_form;
    QLineEdit* m_oldPassword = nullptr;
    QLineEdit* m_newPassword = nullptr;
    QLineEdit* m_confirmPassword = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
    QAbstractButton* m_close = nullptr;
    ActivityIndicator* m_spinner = nullptr;
    QPointer<QMessageBox> m_successAlert;

    QString m_errorMessage;
    bool m_isLoading = false;
    bool m_showSuccess = false;
};

} // namespace kavoro
