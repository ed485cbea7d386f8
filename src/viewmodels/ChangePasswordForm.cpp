/*
 * Filters and checks the password fields, sends the change and turns a failed request into text
 * instead of an exception. The filter, the button test and the local checks are static and keep no
 * state. submit() runs none of them, so its caller has to apply validationError() first. The form
 * holds only a pointer to the token service, which it does not own and which must outlive a
 * running request.
 */
#include "viewmodels/ChangePasswordForm.h"

#include "services/APIError.h"
#include "services/FailureText.h"
#include "services/TokenAPIService.h"
#include "utilities/GraphemeTail.h"

#include <QTextBoundaryFinder>

namespace kavoro {

ChangePasswordForm::ChangePasswordForm() : ChangePasswordForm(TokenAPIService::shared()) {}

ChangePasswordForm::ChangePasswordForm(TokenAPIService& tokens) : m_tokens(&tokens) {}

QString ChangePasswordForm::asciiOnly(const QString& text) {
    QString result;
    result.reserve(text.size());
    // Whole graphemes are tested, not code units: in "a", "e", U+0301, "b" the accented letter
    // spans two units and goes as one, giving "ab" rather than "aeb".
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end < 0)
            end = text.size();
        const QStringView character = QStringView(text).mid(start, end - start);
        const bool ascii =
            (character.size() == 1 && character[0].unicode() < 0x80) || character == QStringLiteral("\r\n");
        if (ascii)
            result += character;
        start = end;
    }
    return result;
}

std::optional<QString> ChangePasswordForm::validationError(const QString& oldPassword,
                                                           const QString& newPassword,
                                                           const QString& confirmPassword) {
    if (GraphemeTail::count(newPassword) < minimumLength)
        return lengthMessage();
    if (newPassword != confirmPassword)
        return mismatchMessage();
    if (newPassword == oldPassword)
        return samePasswordMessage();
    return std::nullopt;
}

bool ChangePasswordForm::canConfirm(const QString& oldPassword, const QString& newPassword,
                                    const QString& confirmPassword, bool isLoading) {
    return !isLoading && !oldPassword.isEmpty() && !newPassword.isEmpty() && !confirmPassword.isEmpty();
}

// `error` must hold an exception, since rethrowing a null pointer is undefined.
QString ChangePasswordForm::failureText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const APIError& e) {
        // A refusal shows the service's words alone; without any (an empty body) the display
        // text, code included, still says that the change failed.
        if (e.kind() == APIError::Kind::httpError && !e.message().isEmpty())
            return e.message();
        return e.displayText();
    } catch (...) {
        // The qualifier is needed: the member of the same name hides the namespace's function, and
        // an unqualified call would recurse without end.
        return kavoro::failureText(std::current_exception());
    }
}

// The passwords are taken by value, so the coroutine owns them while it is suspended.
QCoro::Task<std::optional<QString>> ChangePasswordForm::submit(QString oldPassword,
                                                               QString newPassword) const {
    // The form may be gone once the request returns: only the service is kept.
    TokenAPIService& tokens = *m_tokens;
    try {
        co_await tokens.changePassword(std::move(oldPassword), std::move(newPassword));
    } catch (...) {
        // failureText() is static, so this call needs no living form.
        co_return failureText(std::current_exception());
    }
    co_return std::nullopt;
}

} // namespace kavoro
