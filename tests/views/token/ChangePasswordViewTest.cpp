/*
 * Exercises a password change dialog from typed keys to the message or alert it ends with, against
 * a running dev service. The Sheet fixture signs in, opens the dialog and offers the usual steps:
 * reply sets a canned answer, fill types the three fields, and confirm clicks and waits for the
 * dialog to become idle. A canned answer has to be set before the click. Tests that look at the
 * sending state click the button themselves, with a delayed reply. Counting the requests that
 * reached the service tells a local check from a refusal by the service.
 */
#include "views/token/ChangePasswordView.h"

#include "services/APIService.h"
#include "services/TokenAPIService.h"
#include "support/UiTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QInputMethodEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kavoro {
namespace {

using test::DevServiceProcess;

// The full path as the service sees it, used both to set canned replies and to pick out the
// recorded requests.
const QString changePath = QStringLiteral("/api/v1/user/change-password");
// The dev service's account starts with this password.
const QString currentPassword = QStringLiteral("kavoro123");

// The sheet over a signed-in session on the dev service.
struct Sheet {
    // The order of these members matters: api takes its address and keychain from env, and tokens
    // refers to api. They are destroyed in reverse, so env goes last.
    test::AuthTestEnvironment env;
    APIService api{env.service.origin() + QStringLiteral("/api/v1"), env.keychain};
    TokenAPIService tokens{api};
    QWidget window;
    // Turns null by itself when the view is deleted, which lets a test delete the sheet early
    // without a second delete in the destructor.
    QPointer<ChangePasswordView> view;

    Sheet() {
        env.auth->handleCallback(env.handBack(QStringLiteral("user-1"), QStringLiteral("张三")));
        window.resize(700, 500);
        window.show();
        view = new ChangePasswordView(tokens, &window);
        // open() shows the dialog and returns at once, where exec() would block the test until it
        // closed.
        view->open();
    }
    // The view goes before the members are destroyed, while the tokens service it was given and
    // its parent window still exist.
    ~Sheet() { delete view; }

    void fill(const QString& oldPassword, const QString& newPassword, const QString& confirmPassword) {
        // Real key presses pass through the same input handling as a user's typing, which setText
        // might bypass. Clearing first lets one sheet be filled repeatedly, and an empty text
        // leaves its field empty.
        for (auto [field, text] : {std::pair{view->oldPasswordField(), oldPassword},
                                   std::pair{view->newPasswordField(), newPassword},
                                   std::pair{view->confirmPasswordField(), confirmPassword}}) {
            field->clear();
            QTest::keyClicks(field, text);
        }
    }
    // Replaces the service's own answer for this path. A delay keeps the request open long enough
    // to look at the sheet while it is sending.
    void reply(int status, const QByteArray& body, int delayMs = 0) {
        DevServiceProcess::Reply r;
        r.path = changePath;
        r.status = status;
        r.body = body;
        r.delayMs = delayMs;
        env.service.setReply(r);
    }
    int requests() const { return int(env.service.requests(changePath).size()); }
    // Confirms with the mouse and waits until the sheet is idle again.
    void confirm() {
        QTest::mouseClick(view->confirmButton(), Qt::LeftButton);
        // A local check that fails starts no request, so the wait ends at once. If the view is
        // deleted meanwhile, the condition stays false and the wait fails instead of using a null
        // pointer. A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(test::waitUntil([&] {
            QCoreApplication::processEvents();
            return view && !view->isLoading();
        }));
        // Lets events queued at the end of the request run before the test looks at the sheet.
        test::spin(std::chrono::milliseconds(20));
    }
};

// The widget that Tab moves to from `widget`.
QWidget* nextTabStop(QWidget* widget) {
    // The focus chain is a ring that also holds widgets Tab skips: hidden, disabled or without Tab
    // focus. If no other widget qualifies, the walk comes back to `widget` and returns it, so it
    // ends.
    QWidget* next = widget->nextInFocusChain();
    while (next != widget &&
           !((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled()))
        next = next->nextInFocusChain();
    return next;
}

QString accessibleName(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    // A widget without an accessible interface yields an empty name, which fails the comparison
    // instead of crashing.
    return iface ? iface->text(QAccessible::Name) : QString();
}

TEST(ChangePasswordView, FormTextsAndTheDisabledConfirm) {
    Sheet s;
    ChangePasswordView& view = *s.view;
    EXPECT_EQ(view.width(), ChangePasswordView::sheetWidth);
    EXPECT_EQ(view.windowModality(), Qt::WindowModal);
    EXPECT_EQ(view.findChild<QLabel*>("sheetTitle")->text(), QStringLiteral("修改密码"));
    const struct {
        QLineEdit* field;
        const char* label;
        const char* placeholder;
    } fields[] = {
        {view.oldPasswordField(), "当前密码", "请输入当前密码"},
        {view.newPasswordField(), "新密码", "请输入新密码（至少6位）"},
        {view.confirmPasswordField(), "确认新密码", "请再次输入新密码"},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.label);
        EXPECT_EQ(f.field->echoMode(), QLineEdit::Password);
        EXPECT_EQ(f.field->placeholderText(), QString::fromUtf8(f.placeholder));
        EXPECT_EQ(accessibleName(f.field), QString::fromUtf8(f.label));
        EXPECT_TRUE(f.field->text().isEmpty());
    }
    EXPECT_EQ(view.confirmButton()->text(), QStringLiteral("确认修改"));
    EXPECT_TRUE(view.confirmButton()->isDefault());
    EXPECT_EQ(view.cancelButton()->text(), QStringLiteral("取消"));
    EXPECT_EQ(accessibleName(view.closeButton()), QStringLiteral("关闭"));
    EXPECT_FALSE(view.errorLabel()->isVisible());

    // Any empty field keeps the confirm button disabled, and Return does nothing.
    const QStringList texts = {"a", "b", "c"};
    // Each round leaves one field empty; empty == 1 gives "a", "", "c".
    for (int empty = 0; empty < 3; ++empty) {
        SCOPED_TRACE(empty);
        s.fill(empty == 0 ? QString() : texts[0], empty == 1 ? QString() : texts[1],
               empty == 2 ? QString() : texts[2]);
        EXPECT_FALSE(view.confirmButton()->isEnabled());
        QTest::keyClick(view.newPasswordField(), Qt::Key_Return);
        test::spin(std::chrono::milliseconds(30));
        EXPECT_TRUE(view.isVisible());
        // Had Return started the checks, these one-character passwords would have produced a
        // message, so an empty one shows that nothing ran.
        EXPECT_TRUE(view.errorMessage().isEmpty());
    }
    s.fill("a", "b", "c");
    // The button looks only at emptiness: "b" is too short and "c" differs from it, but both are
    // reported only on confirming.
    EXPECT_TRUE(view.confirmButton()->isEnabled());
    // Tab goes through the fields, then the buttons.
    const QList<QWidget*> order = {view.oldPasswordField(),     view.newPasswordField(),
                                   view.confirmPasswordField(), view.cancelButton(),
                                   view.confirmButton(),        view.closeButton()};
    // Six widgets make five pairs. The walk needs the filled fields from above, because
    // nextTabStop passes over a disabled confirm button.
    for (int i = 0; i + 1 < order.size(); ++i)
        EXPECT_EQ(nextTabStop(order[i]), order[i + 1]) << i;
    EXPECT_EQ(s.requests(), 0);
}

TEST(ChangePasswordView, LocalChecksReportTheFirstFailureWithoutARequest) {
    // The rows pin the order of the checks: length, then confirmation, then equality with the
    // current password. "12345" with "54321" breaks the first two and reports the length; "123456"
    // has exactly six characters and gets past it. The third row breaks the last two and reports
    // the confirmation.
    const struct {
        const char* name;
        QString oldPassword, newPassword, confirmPassword;
        QString message;
    } cases[] = {
        {"five characters, confirmation differs", currentPassword, "12345", "54321", "新密码长度不能少于6位"},
        {"confirmation differs", currentPassword, "123456", "1234567", "两次输入的新密码不一致"},
        {"same as the current, confirmation differs", currentPassword, currentPassword, "kavoro12",
         "两次输入的新密码不一致"},
        {"same as the current", currentPassword, currentPassword, currentPassword, "新密码不能与旧密码相同"},
    };
    // One sheet serves all rows, so each message also has to replace the one before it.
    Sheet s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.fill(c.oldPassword, c.newPassword, c.confirmPassword);
        s.confirm();
        EXPECT_EQ(s.view->errorMessage(), c.message);
        EXPECT_EQ(s.view->errorLabel()->text(), c.message);
        EXPECT_TRUE(s.view->errorLabel()->isVisible());
        // The fields keep what was typed.
        EXPECT_EQ(s.view->newPasswordField()->text(), c.newPassword);
        EXPECT_TRUE(s.view->isVisible());
    }
    EXPECT_EQ(s.requests(), 0);
    s.view->grab().save(test::screenshotPath(QStringLiteral("change-password-error.png")));
}

// Types `text` as key presses that carry it, one user-perceived character at a time (QTest's
// key clicks know only Latin-1).
void type(QWidget* field, const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // toNextBoundary returns -1 past the end, which stops the loop. An emoji such as 😀 takes two
    // UTF-16 units but forms one grapheme, so it is sent in one press and not as two halves.
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text.mid(start, end - start));
        QApplication::sendEvent(field, &press);
        start = end;
    }
}

TEST(ChangePasswordView, NonAsciiInputVanishes) {
    Sheet s;
    QLineEdit* field = s.view->newPasswordField();
    type(field, QStringLiteral("ab中文12"));
    EXPECT_EQ(field->text(), QStringLiteral("ab12"));
    type(field, QStringLiteral("，😀x"));
    EXPECT_EQ(field->text(), QStringLiteral("ab12x"));
    // Pasted text mixing Chinese and digits keeps the digits, the cursor after them.
    field->setCursorPosition(2);
    field->insert(QStringLiteral("密码34"));
    EXPECT_EQ(field->text(), QStringLiteral("ab3412x"));
    // The insertion began at 2 and two of its four characters survived, so the cursor stands at 4
    // and not at 6.
    EXPECT_EQ(field->cursorPosition(), 4);
    // Text committed by an input method goes the same way.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("中5"));
    // The commit lands at the cursor, position 4: only the 5 is kept, between "ab34" and "12x".
    QApplication::sendEvent(field, &commit);
    EXPECT_EQ(field->text(), QStringLiteral("ab34512x"));
    QLineEdit* old = s.view->oldPasswordField();
    type(old, QStringLiteral("中文"));
    EXPECT_TRUE(old->text().isEmpty());
    EXPECT_FALSE(s.view->confirmButton()->isEnabled());
}

TEST(ChangePasswordView, RefusalsShowUnderTheFields) {
    // The rows cover where the message comes from: the JSON message for a non-zero code, the plain
    // body for a failing HTTP status, and "HTTP" with the number when that text is empty, so 502
    // gives "HTTP 502: " and code 7 gives "HTTP 7: ". A 401 has its own text, whatever its body.
    const struct {
        const char* name;
        std::optional<std::pair<int, QByteArray>> reply; // none: the dev service's own answer
        QString message;
    } cases[] = {
        {"wrong current password", std::nullopt, "原密码错误"},
        {"refusal with code 1",
         std::pair{200, QByteArray(R"({"code":1,"message":"密码过于简单","data":null})")}, "密码过于简单"},
        {"http status with a body", std::pair{500, QByteArray("服务暂不可用")}, "服务暂不可用"},
        {"http status with an empty body", std::pair{502, QByteArray()}, "HTTP 502: "},
        {"refusal with an empty message", std::pair{200, QByteArray(R"({"code":7,"message":""})")},
         "HTTP 7: "},
        {"unauthorized", std::pair{401, QByteArray("{}")}, "认证过期，请重新登录"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new environment for each row starts the request count at zero and carries no canned
        // reply over.
        Sheet s;
        if (c.reply)
            s.reply(c.reply->first, c.reply->second);
        // Without a canned reply the service has to refuse by itself, so a wrong password is
        // typed. The other rows use the right one, leaving the outcome to the reply.
        s.fill(c.reply ? currentPassword : QStringLiteral("not-the-password"), "new-secret", "new-secret");
        s.confirm();
        EXPECT_EQ(s.requests(), 1);
        EXPECT_EQ(s.view->errorLabel()->text(), c.message);
        EXPECT_TRUE(s.view->errorLabel()->isVisible());
        EXPECT_FALSE(s.view->successAlert());
        EXPECT_TRUE(s.view->isVisible());
        EXPECT_TRUE(s.view->confirmButton()->isEnabled());
        EXPECT_EQ(s.view->confirmButton()->text(), QStringLiteral("确认修改"));
        // This includes the 401 row: its message asks for a new login, but the session is kept.
        EXPECT_TRUE(s.env.auth->isLoggedIn());
    }
}

TEST(ChangePasswordView, AHugeRefusalIsShownBounded) {
    Sheet s;
    const QByteArray message(200000, 'x');
    // The filler is plain letters, so it needs no escaping and the body stays valid JSON.
    s.reply(200, R"({"code":3,"message":")" + message + R"("})");
    s.fill(currentPassword, "new-secret", "new-secret");
    s.confirm();
    // The service's message is cut to a paragraph where the error is made; the label shows it.
    EXPECT_EQ(s.view->errorLabel()->text().size(), 1000);
    EXPECT_EQ(s.view->errorLabel()->text(), s.view->errorMessage());
    EXPECT_TRUE(s.view->errorMessage().startsWith("xxxx"));
    // A loose bound: it catches a sheet that grows with the full 200,000 characters without
    // depending on exact font metrics.
    EXPECT_LE(s.view->height(), 2000);
}

TEST(ChangePasswordView, ConfirmingClearsTheEarlierErrorFirst) {
    Sheet s;
    s.fill(currentPassword, "12345", "12345");
    s.confirm();
    ASSERT_EQ(s.view->errorMessage(), QStringLiteral("新密码长度不能少于6位"));
    // Taken while the error is visible, to compare with the height once it has gone.
    const int withError = s.view->height();
    s.reply(200, R"({"code":0,"message":"ok","data":null})", 400);
    s.fill(currentPassword, "123456", "123456");
    // confirm() would wait until the request is over, so the click is made directly and the 400 ms
    // delay leaves time to inspect the sending state.
    QTest::mouseClick(s.view->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return s.view->isLoading(); }));
    EXPECT_TRUE(s.view->errorMessage().isEmpty());
    EXPECT_FALSE(s.view->errorLabel()->isVisible());
    // The sheet keeps the height of its content.
    EXPECT_LT(s.view->height(), withError);
    // While sending: the spinner in place of the label, confirm disabled, the rest usable.
    EXPECT_FALSE(s.view->confirmButton()->isEnabled());
    EXPECT_TRUE(s.view->confirmButton()->text().isEmpty());
    EXPECT_TRUE(s.view->findChild<QWidget*>("progressIndicator")->isVisible());
    EXPECT_TRUE(s.view->cancelButton()->isEnabled());
    EXPECT_TRUE(s.view->newPasswordField()->isEnabled());
    s.view->grab().save(test::screenshotPath(QStringLiteral("change-password-sending.png")));
    // Lets the delayed reply arrive while the sheet still exists, and shows that the attempt
    // succeeds.
    ASSERT_TRUE(test::waitUntil([&] { return s.view->successAlert() != nullptr; }));
}

TEST(ChangePasswordView, SuccessAlertClosesTheSheetAndKeepsTheSession) {
    Sheet s;
    s.fill(currentPassword, "new-secret", "new-secret");
    s.view->grab().save(test::screenshotPath(QStringLiteral("change-password.png")));
    // Connected before confirming, so that no finished signal can be missed.
    QSignalSpy finished(s.view.data(), &QDialog::finished);
    s.confirm();
    ASSERT_TRUE(test::waitUntil([&] { return s.view->successAlert() != nullptr; }));
    QMessageBox* alert = s.view->successAlert();
    EXPECT_TRUE(s.view->showSuccess());
    EXPECT_EQ(alert->text(), QStringLiteral("密码修改成功"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("下次登录时请使用新密码。"));
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().first()->text(), QStringLiteral("好的"));
    EXPECT_TRUE(s.view->errorMessage().isEmpty());
    // Only the current and the new password are sent.
    const auto sent = s.env.service.requests(changePath);
    ASSERT_EQ(sent.size(), 1);
    // Whole objects are compared, so an extra member, such as the confirmation, fails as surely as
    // a wrong value.
    EXPECT_EQ(QJsonDocument::fromJson(sent.first().body).object(),
              (QJsonObject{{"oldPassword", currentPassword}, {"newPassword", "new-secret"}}));

    alert->grab().save(test::screenshotPath(QStringLiteral("change-password-success.png")));
    QTest::mouseClick(alert->buttons().first(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return finished.size() == 1; }));
    EXPECT_FALSE(s.view->isVisible());
    // The first argument of the first recorded signal is the dialog's result code.
    EXPECT_EQ(finished.first().first().toInt(), int(QDialog::Accepted));
    EXPECT_TRUE(s.env.auth->isLoggedIn());
    EXPECT_TRUE(s.env.keychain.get("auth_token").has_value());
    EXPECT_TRUE(s.env.keychain.get("user_id").has_value());
}

TEST(ChangePasswordView, AReplyWhoseUnusedDataIsNotTextCountsByItsCode) {
    Sheet s;
    // Code 0 means success. The data member is an object here, which would break a decoder that
    // insists on text or null.
    s.reply(200, R"({"code":0,"message":"ok","data":{"changed":true}})");
    s.fill(currentPassword, "new-secret", "new-secret");
    s.confirm();
    EXPECT_TRUE(test::waitUntil([&] { return s.view->successAlert() != nullptr; }));
    EXPECT_TRUE(s.view->errorMessage().isEmpty());
}

TEST(ChangePasswordView, AReplyAfterTheSheetHasGoneShowsNothing) {
    Sheet s;
    s.reply(200, R"({"code":0,"message":"ok","data":null})", 300);
    s.fill(currentPassword, "new-secret", "new-secret");
    QTest::mouseClick(s.view->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return s.view->isLoading(); }));
    // Escape cancels the sheet; the request goes on.
    QTest::keyClick(s.view->newPasswordField(), Qt::Key_Escape);
    EXPECT_FALSE(s.view->isVisible());
    // Cancelling hides the view without destroying it, so its loading state can still be watched.
    // It ends when the delayed reply arrives, and only then does the missing alert prove anything.
    ASSERT_TRUE(test::waitUntil([&] { return !s.view->isLoading(); }));
    EXPECT_FALSE(s.view->successAlert());
    EXPECT_EQ(s.requests(), 1);

    // A sheet destroyed while its request runs is simply not reached.
    Sheet t;
    t.reply(200, R"({"code":0,"message":"ok","data":null})", 300);
    t.fill(currentPassword, "new-secret", "new-secret");
    QTest::mouseClick(t.view->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return t.view->isLoading(); }));
    // This also clears the QPointer, so the fixture's destructor later deletes null, which does
    // nothing.
    delete t.view;
    ASSERT_TRUE(test::waitUntil([&] { return t.requests() == 1; }));
    // Outlasts the 300 ms delay, so the reply comes in while the API objects are alive and the
    // view is gone. The test passes if nothing touches the deleted view.
    test::spin(std::chrono::milliseconds(500));
}

} // namespace
} // namespace kavoro
