// The vendor's web login and session endpoints: any phone number signs in with any password;
// one phone number is always the same account.
#include "DevService.h"

#include <QString>
#include <QUrl>

namespace devservice {

namespace {

// Escapes quotes as well as angle brackets and ampersands, so the result can stand inside the
// double-quoted attributes of the pages below.
QString html(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped();
}

std::string encoded(const std::string& text) {
    // Escapes the separators of a query too, so a value holding & or = stays one value. Text goes
    // out as UTF-8: 用户1234 becomes %E7%94%A8%E6%88%B71234.
    return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

const char* const pageStyle = R"css(
  body { font-family: "Noto Sans CJK SC", sans-serif; background: #f5f5f7; margin: 0; }
  main { max-width: 360px; margin: 48px auto; background: #fff; border-radius: 12px;
         padding: 28px 32px; box-shadow: 0 2px 12px rgba(0,0,0,.08); }
  h1 { font-size: 20px; margin: 0 0 20px; }
  label { display: block; font-size: 13px; color: #555; margin: 12px 0 4px; }
  input { width: 100%; box-sizing: border-box; padding: 9px 10px; font-size: 14px;
          border: 1px solid #ccc; border-radius: 6px; }
  button { margin-top: 20px; width: 100%; padding: 10px; font-size: 15px; color: #fff;
           background: #007AFF; border: 0; border-radius: 6px; cursor: pointer; }
  p.note { font-size: 12px; color: #888; }
)css";

void loginPage(const httplib::Request& request, httplib::Response& response) {
    const std::string redirect = request.get_param_value("redirect_uri");
    const std::string state = request.get_param_value("state");
    const std::string clientId = request.get_param_value("client_id");
    // The form goes straight to redirect_uri by GET. A browser replaces the action's own query
    // with the form fields on such a submit, so state and client_id travel as hidden inputs;
    // without the first, callbackPage would have no state to hand back.
    const QString page =
        QStringLiteral(R"(<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>Kavoro 账号登录</title>
<style>%1</style></head>
<body><main>
<h1>登录 Kavoro 账号</h1>
<form id="login-form" method="get" action="%2">
  <input type="hidden" name="state" value="%3">
  <input type="hidden" name="client_id" value="%4">
  <label for="phone">手机号</label>
  <input id="phone" name="phone" type="tel" autocomplete="tel" required>
  <label for="password">密码</label>
  <input id="password" name="password" type="password" required>
  <button id="login-button" type="submit">登录</button>
</form>
<p class="note">开发服务：任意手机号和密码均可登录。</p>
</main></body></html>
)")
            .arg(QString::fromLatin1(pageStyle), html(redirect), html(state), html(clientId));
    response.set_content(page.toStdString(), "text/html; charset=utf-8");
}

void callbackPage(DevService& service, const httplib::Request& request, httplib::Response& response) {
    const std::string phone = request.get_param_value("phone");
    // Checked before anything is made, so a request without a phone number leaves no session
    // behind.
    if (phone.empty()) {
        response.status = 400;
        response.set_content("<!DOCTYPE html><meta charset=utf-8><p>缺少手机号</p>",
                             "text/html; charset=utf-8");
        return;
    }
    Account account;
    // The id comes from the phone number alone, which keeps it the same at each login, while the
    // key and the token are new each time. For 13800001234 the id is u-13800001234 and the name
    // ends in 1234; a number of four characters or fewer is used whole.
    account.userId = "u-" + phone;
    account.displayName = "用户" + (phone.size() > 4 ? phone.substr(phone.size() - 4) : phone);
    account.apiKey = "sk-kavoro-" + DevService::randomHex(12);
    const std::string token = service.issueToken(account);
    const std::string handBack =
        "x-kavoro://auth?token=" + encoded(token) + "&api_key=" + encoded(account.apiKey) +
        "&user_id=" + encoded(account.userId) + "&display_name=" + encoded(account.displayName) +
        "&state=" + encoded(request.get_param_value("state"));
    // The link needs the address HTML-escaped, but a script's text is not entity-decoded, so the
    // script gets it as it is, in quotes; the percent-encoded values cannot close that string. All
    // three values go into one arg call, because chained calls could take a code such as %E7 or
    // %20 in the address for a placeholder.
    const QString page =
        QStringLiteral(R"(<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>登录成功</title>
<style>%1</style></head>
<body><main>
<h1>登录成功</h1>
<p>正在返回 Kavoro…</p>
<p class="note"><a id="hand-back" href="%2">若没有自动返回，请点击这里</a></p>
</main>
<script>setTimeout(function () { window.location.assign(%3); }, 150);</script>
</body></html>
)")
            .arg(QString::fromLatin1(pageStyle), html(handBack),
                 QStringLiteral("\"") + QString::fromStdString(handBack) + QStringLiteral("\""));
    response.set_content(page.toStdString(), "text/html; charset=utf-8");
}

} // namespace

void registerAuthRoutes(DevService& service) {
    service.route("GET", "/authorize", loginPage);
    service.route("GET", "/auth/callback", [&service](const httplib::Request& q, httplib::Response& r) {
        callbackPage(service, q, r);
    });
    service.route("GET", "/auth/verify", [&service](const httplib::Request& q, httplib::Response& r) {
        // An empty result means signedInAccount has already written the 401 reply, so the handler
        // just returns.
        const auto account = service.signedInAccount(q, r);
        if (!account)
            return;
        DevService::replyJson(r, {{"code", 0},
                                  {"message", "ok"},
                                  {"data", QJsonObject{{"userId", QString::fromStdString(account->userId)},
                                                       {"role", "user"}}}});
    });
    service.route("POST", "/auth/logout", [&service](const httplib::Request& q, httplib::Response& r) {
        // A missing or unknown token revokes nothing and still gets the ok reply, so logging out
        // twice works. After this, /auth/verify answers 401 for the token.
        service.revoke(DevService::bearerToken(q));
        DevService::replyJson(r, {{"code", 0}, {"message", "ok"}});
    });
}

} // namespace devservice
