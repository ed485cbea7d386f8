#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>

namespace kavoro {

class TokenAPIService;

// The rules of the password change sheet: what its fields accept, the local checks before a
// request is sent, the request itself and the text a failed one shows under the fields.
class ChangePasswordForm {
public:
    // Sends through the shared token service.
    ChangePasswordForm();
    explicit ChangePasswordForm(TokenAPIService& tokens);

    static constexpr int minimumLength = 6;

    static QString lengthMessage() { return QStringLiteral("新密码长度不能少于6位"); }
    static QString mismatchMessage() { return QStringLiteral("两次输入的新密码不一致"); }
    static QString samePasswordMessage() { return QStringLiteral("新密码不能与旧密码相同"); }

    // The user-perceived characters of `text` that are ASCII, in order: a single code point
    // below U+0080, or the pair CR LF. Everything else (Chinese, full-width, emoji, a letter
    // with a combining mark) is dropped.
    static QString asciiOnly(const QString& text);

    // The first local check that fails, in the order length, confirmation, sameness.
    static std::optional<QString> validationError(const QString& oldPassword, const QString& newPassword,
                                                  const QString& confirmPassword);

    // The confirm button: all three fields filled and no request under way.
    static bool canConfirm(const QString& oldPassword, const QString& newPassword,
                           const QString& confirmPassword, bool isLoading);

    // The text under the fields for a failed change: the service's own message for a refusal,
    // the error's display text otherwise; never empty, so a failure always shows.
    static QString failureText(std::exception_ptr error);

    // Asks the service to change the password: nothing when it did, else failureText().
    QCoro::Task<std::optional<QString>> submit(QString oldPassword, QString newPassword) const;

private:
    TokenAPIService* m_tokens;
};

} // namespace kavoro
