/*
 * Checks the rules behind a form for changing a password, as static functions that need no window
 * and no service. asciiOnly cleans what is typed, canConfirm decides whether the button is
 * enabled, validationError compares the three entries, and failureText turns an exception from the
 * request into the text shown. Each test is a table, so a new rule usually means a new row.
 */
#include "viewmodels/ChangePasswordForm.h"

#include "services/APIError.h"
#include "utilities/DescribedError.h"

#include <gtest/gtest.h>

namespace kavoro {
namespace {

using Form = ChangePasswordForm;

// Characters are judged as a whole, not by code unit: in the combining mark row the plain e
// disappears together with its accent, giving "cafs" instead of "cafes". Control characters are
// ASCII and stay.
TEST(ChangePasswordForm, AsciiFilterKeepsOnlyAsciiCharacters) {
    const struct {
        const char* name;
        QString typed;
        QString kept;
    } cases[] = {
        {"plain ascii", QStringLiteral("abc123!@# ~"), QStringLiteral("abc123!@# ~")},
        {"chinese and digits", QStringLiteral("密码12中3"), QStringLiteral("123")},
        {"full-width punctuation", QStringLiteral("a，b！c１"), QStringLiteral("abc")},
        {"emoji", QStringLiteral("pass😀word"), QStringLiteral("password")},
        {"letter with combining mark", QStringLiteral("cafe\u0301s"), QStringLiteral("cafs")},
        {"latin-1 letter", QStringLiteral("caf\u00e9"), QStringLiteral("caf")},
        {"carriage return and line feed", QStringLiteral("a\r\nb"), QStringLiteral("a\r\nb")},
        {"control characters", QStringLiteral("a\tb\x7f"), QStringLiteral("a\tb\x7f")},
        {"empty", QString(), QString()},
        {"lone high surrogate", QString(QChar(0xD83D)) + QStringLiteral("a"), QStringLiteral("a")},
        {"lone low surrogate", QStringLiteral("a") + QString(QChar(0xDE00)), QStringLiteral("a")},
        {"nothing ascii", QStringLiteral("中文"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Form::asciiOnly(c.typed), c.kept);
        // A second pass finds nothing more to remove.
        EXPECT_EQ(Form::asciiOnly(Form::asciiOnly(c.typed)), c.kept);
    }
}

// Length is checked first, then the confirmation, then equality with the old password. With
// "123456" as old and new and "654321" as confirmation the last two rules are both broken, and the
// mismatch is reported. "1234\r\n" has six code units but five characters, so it falls short of
// the minimum of six.
TEST(ChangePasswordForm, ChecksRunInOrderAndReportTheFirstFailure) {
    const struct {
        const char* name;
        QString oldPassword, newPassword, confirmPassword;
        // nullopt means that the entries pass.
        std::optional<QString> message;
    } cases[] = {
        {"five characters, confirmation differs", "old-pw", "12345", "54321", Form::lengthMessage()},
        {"five characters, same as old", "12345", "12345", "12345", Form::lengthMessage()},
        {"six characters pass the length check", "old-pw", "123456", "123456", std::nullopt},
        {"confirmation differs", "old-pw", "123456", "1234567", Form::mismatchMessage()},
        {"same as old with a different confirmation", "123456", "123456", "654321", Form::mismatchMessage()},
        {"same as old", "123456", "123456", "123456", Form::samePasswordMessage()},
        {"comparison is exact in case", "Secret1", "secret1", "secret1", std::nullopt},
        {"comparison is exact in spaces", "secret1", "secret1 ", "secret1", Form::mismatchMessage()},
        {"a CR LF pair counts as one character", "old-pw", "1234\r\n", "1234\r\n", Form::lengthMessage()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Form::validationError(c.oldPassword, c.newPassword, c.confirmPassword), c.message);
    }
    // The table compares with these same functions, so it would not notice a changed wording;
    // these lines pin the texts themselves.
    EXPECT_EQ(Form::lengthMessage(), QStringLiteral("新密码长度不能少于6位"));
    EXPECT_EQ(Form::mismatchMessage(), QStringLiteral("两次输入的新密码不一致"));
    EXPECT_EQ(Form::samePasswordMessage(), QStringLiteral("新密码不能与旧密码相同"));
}

// A single letter is enough to enable the button. The length rule belongs to validationError, so a
// short password can be confirmed and then gets its message.
TEST(ChangePasswordForm, ConfirmNeedsThreeFilledFieldsAndNoRequestUnderWay) {
    const QString a = QStringLiteral("a");
    const struct {
        const char* name;
        QString oldPassword, newPassword, confirmPassword;
        bool isLoading;
        bool enabled;
    } cases[] = {
        {"all empty", {}, {}, {}, false, false}, {"current empty", {}, a, a, false, false},
        {"new empty", a, {}, a, false, false},   {"confirmation empty", a, a, {}, false, false},
        {"all filled", a, a, a, false, true},    {"all filled while sending", a, a, a, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Form::canConfirm(c.oldPassword, c.newPassword, c.confirmPassword, c.isLoading), c.enabled);
    }
}

TEST(ChangePasswordForm, FailureTexts) {
    const struct {
        const char* name;
        // Lets one table carry different exception types, and failureText has to find out the type
        // by itself.
        std::exception_ptr error;
        QString text;
    } cases[] = {
        {"service refusal shows its message alone",
         std::make_exception_ptr(APIError::httpError(1, QStringLiteral("当前密码错误"))),
         QStringLiteral("当前密码错误")},
        {"http status shows the body text",
         std::make_exception_ptr(APIError::httpError(500, QStringLiteral("internal failure"))),
         QStringLiteral("internal failure")},
        {"empty body still shows a failure", std::make_exception_ptr(APIError::httpError(502, QString())),
         QStringLiteral("HTTP 502: ")},
        {"unauthorized", std::make_exception_ptr(APIError::unauthorized()),
         QStringLiteral("认证过期，请重新登录")},
        {"network", std::make_exception_ptr(APIError::networkError(QStringLiteral("Connection refused"))),
         QStringLiteral("网络错误: Connection refused")},
        {"decoding", std::make_exception_ptr(APIError::decodingError(QStringLiteral("missing key"))),
         QStringLiteral("数据解析错误: missing key")},
        {"invalid response", std::make_exception_ptr(APIError::invalidResponse()),
         QStringLiteral("无效的服务器响应")},
        {"described failure", std::make_exception_ptr(DescribedError(QStringLiteral("磁盘已满"))),
         QStringLiteral("磁盘已满")},
    };
    // For httpError the message is shown without the number, as with 1 and 500. With 502 the
    // message is empty, so the text falls back to "HTTP 502: ".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Form::failureText(c.error), c.text);
        // States the rule apart from the exact texts: a failure has something to show, even if a
        // row were edited to expect an empty string.
        EXPECT_FALSE(Form::failureText(c.error).isEmpty());
    }
}

} // namespace
} // namespace kavoro
