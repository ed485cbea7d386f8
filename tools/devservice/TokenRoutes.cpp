// The token account of the dev service: balance, packages, ledger, weekly usage, recharge
// orders and the password change. An order stays "pending" until the control call
// "/__control/token/pay" marks it paid; then the balance and the ledger include it.
#include "DevService.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include <deque>
#include <memory>
#include <mutex>

namespace devservice {

namespace {

// The password after each reset; changePassword compares against it until a change succeeds.
const char* const initialPassword = "kavoro123";

// One row of the fixed price list. Orders copy what they need from it, so a row is never changed
// by a purchase.
struct Package {
    QString id;
    QString name;
    qint64 tokenCount;
    double price;
    double discount; // < 0: none
    bool isPopular;
    QString description;
};

const Package packages[] = {
    {"starter", "体验版", 50000, 4.9, -1, false, "小额体验，随用随买"},
    {"basic", "基础版", 100000, 9.9, -1, false, "适合轻度使用"},
    {"standard", "标准版", 500000, 39.9, 0.2, true, "最受欢迎，性价比最高"},
    {"pro", "专业版", 2000000, 129.9, 0.35, false, "适合重度使用和团队"},
    {"enterprise", "企业版", 10000000, 499.9, 0.5, false, "企业级用量，专属客服"},
};

// Returns a pointer into the static table, valid for the whole run, or null for an unknown id. The
// match is exact, so an empty id, as from a request without "packageId", finds nothing.
const Package* findPackage(const QString& id) {
    for (const Package& p : packages)
        if (p.id == id)
            return &p;
    return nullptr;
}

// Converts to UTC first, so the text doesn't depend on the time zone of the machine; the text
// itself carries no zone mark.
QString utcText(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A recharge order as kept in memory. It starts unpaid, and pay() is what turns it to paid; the
// name and token count are copied so that pay() needs no lookup in the price list.
struct Order {
    QString orderNo;
    QString packageId;
    QString packageName;
    qint64 tokenCount = 0;
    double amountYuan = 0;
    QString qrUrl;
    bool paid = false;
};

// One account for everyone who asks; reset between tests.
class TokenAccount {
public:
    // Starts from the same state that a reset between tests restores, so the first test sees
    // nothing different.
    TokenAccount() { reset(); }

    // Restores the whole state under one lock, so a request running at the same time sees either
    // the old account or the new one, not a mix. Queued order numbers are dropped too and the
    // counter starts again.
    void reset() {
        std::lock_guard lock(m_mutex);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Must agree with the ledger below, whose newest entry states the same balance. Read
        // upwards, the entries add up: 762345 after the bonus, plus 500000 gives 1262345, minus
        // 12345 gives 1250000.
        m_totalBalance = 1250000;
        m_usedToday = 12345;
        m_usedThisMonth = 256800;
        m_password = QString::fromLatin1(initialPassword);
        m_orders.clear();
        m_nextOrderNo.clear();
        m_orderCounter = 0;
        // Newest first; pay() keeps that order by adding at the front. The times are relative to
        // now, so the entries look recent whenever the tool runs.
        m_ledger = {
            QJsonObject{{"id", "tx-3"},
                        {"type", "consume"},
                        {"amount", -12345},
                        {"balance", 1250000},
                        {"softwareId", "openclaw"},
                        {"softwareName", "OpenClaw"},
                        {"description", "OpenClaw 对话消耗"},
                        {"createdAt", utcText(now.addSecs(-3600))}},
            QJsonObject{{"id", "tx-2"},
                        {"type", "purchase"},
                        {"amount", 500000},
                        {"balance", 1262345},
                        {"description", "购买 标准版"},
                        {"createdAt", utcText(now.addDays(-2))}},
            QJsonObject{{"id", "tx-1"},
                        {"type", "bonus"},
                        {"amount", 100000},
                        {"balance", 762345},
                        {"description", "新用户赠送"},
                        {"createdAt", utcText(now.addDays(-9))}},
        };
    }

    QJsonObject balance() {
        std::lock_guard lock(m_mutex);
        return {
            {"totalBalance", m_totalBalance}, {"usedToday", m_usedToday}, {"usedThisMonth", m_usedThisMonth}};
    }

    // Returns the whole ledger as a single page. The page number and page size are fixed values
    // and don't limit the list, so "total" is the length of what is sent.
    QJsonObject transactions() {
        std::lock_guard lock(m_mutex);
        QJsonArray list;
        for (const QJsonObject& entry : m_ledger)
            list.append(entry);
        return {{"transactions", list}, {"total", list.size()}, {"page", 1}, {"pageSize", 20}};
    }

    // Adds an unpaid order at the end of m_orders, which is how pay() knows the newest one. It
    // returns a copy, because a reference into the vector could dangle once another order is added
    // and the lock is released.
    Order createOrder(const Package& package) {
        std::lock_guard lock(m_mutex);
        Order order;
        // Numbers set through the control interface are used up first, in the order they were
        // queued, and don't advance the counter.
        if (!m_nextOrderNo.empty()) {
            order.orderNo = m_nextOrderNo.front();
            m_nextOrderNo.pop_front();
        } else {
            // "KV", the UTC time to the second and a counter padded to four digits: the first
            // generated number after a reset ends in 0001. The counter keeps apart orders made
            // within the same second.
            order.orderNo =
                QStringLiteral("KV%1%2")
                    .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")))
                    .arg(++m_orderCounter, 4, 10, QLatin1Char('0'));
        }
        order.packageId = package.id;
        order.packageName = package.name;
        order.tokenCount = package.tokenCount;
        // The listed price is copied as it is; the discount plays no part in the amount.
        order.amountYuan = package.price;
        order.qrUrl =
            QStringLiteral("weixin://wxpay/bizpayurl?pr=") + QString::fromStdString(DevService::randomHex(8));
        m_orders.push_back(order);
        return order;
    }

    // Queues the number rather than replacing an earlier one, so several calls prepare several
    // orders in turn.
    void setNextOrderNo(const QString& orderNo) {
        std::lock_guard lock(m_mutex);
        m_nextOrderNo.push_back(orderNo);
    }

    // Returns a copy, so the caller can read it without the lock; a payment made afterwards
    // doesn't show in it. An unknown number gives nullopt.
    std::optional<Order> order(const QString& orderNo) {
        std::lock_guard lock(m_mutex);
        for (const Order& o : m_orders)
            if (o.orderNo == orderNo)
                return o;
        return std::nullopt;
    }

    // Marks the order paid (an empty number: the newest order); false when there is none.
    bool pay(const QString& orderNo) {
        std::lock_guard lock(m_mutex);
        Order* found = nullptr;
        // Runs to the end without stopping at a match. With an empty number each order matches, so
        // the last assignment leaves the newest one.
        for (Order& o : m_orders)
            if (orderNo.isEmpty() || o.orderNo == orderNo)
                found = &o;
        if (!found)
            return false;
        // Paying again still counts as success, but returns before the balance and the ledger are
        // touched, so an order is credited only once.
        if (found->paid)
            return true;
        found->paid = true;
        // The balance is raised before the ledger entry is built, because the entry states the
        // balance after the purchase. After a reset, paying for the "basic" package gives 1250000
        // + 100000 = 1350000 in both places.
        m_totalBalance += found->tokenCount;
        m_ledger.push_front(QJsonObject{{"id", QStringLiteral("tx-") + found->orderNo},
                                        {"type", "purchase"},
                                        {"amount", found->tokenCount},
                                        {"balance", m_totalBalance},
                                        {"description", QStringLiteral("购买 ") + found->packageName},
                                        {"createdAt", utcText(QDateTime::currentDateTimeUtc())}});
        return true;
    }

    qint64 totalBalance() {
        std::lock_guard lock(m_mutex);
        return m_totalBalance;
    }

    QJsonArray orders() {
        std::lock_guard lock(m_mutex);
        QJsonArray list;
        for (const Order& o : m_orders)
            list.append(QJsonObject{
                {"orderNo", o.orderNo}, {"packageId", o.packageId}, {"status", o.paid ? "paid" : "pending"}});
        return list;
    }

    // 0 on success, else the code of the refusal.
    int changePassword(const QString& oldPassword, const QString& newPassword) {
        // The old password is checked first, so a wrong old password with an empty new one gives
        // 1001, not 1002. A refusal leaves the stored password as it was.
        std::lock_guard lock(m_mutex);
        if (oldPassword != m_password)
            return 1001;
        if (newPassword.isEmpty())
            return 1002;
        m_password = newPassword;
        return 0;
    }

private:
    // Guards all the fields below, since the server runs handlers on several threads. Each public
    // method takes it, and it isn't recursive, so one of them must not call another while holding
    // it.
    std::mutex m_mutex;
    qint64 m_totalBalance = 0;
    qint64 m_usedToday = 0;
    qint64 m_usedThisMonth = 0;
    QString m_password;
    std::deque<QJsonObject> m_ledger;
    std::vector<Order> m_orders;
    std::deque<QString> m_nextOrderNo;
    int m_orderCounter = 0;
};

// The wrapper of a successful reply: code 0, with the result under "data".
QJsonObject envelope(const QJsonValue& data) {
    return {{"code", 0}, {"message", "ok"}, {"data", data}};
}

// A body that isn't a JSON object gives an empty object, not an error. Fields read from it are
// then undefined and turn into empty strings, which the handlers rely on.
QJsonObject bodyOf(const httplib::Request& request) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
}

QJsonArray packageList() {
    QJsonArray list;
    for (const Package& p : packages) {
        QJsonObject object{{"id", p.id},
                           {"name", p.name},
                           {"tokenCount", p.tokenCount},
                           {"price", p.price},
                           {"currency", "CNY"},
                           {"isPopular", p.isPopular},
                           {"packageDescription", p.description}};
        // A negative discount is the table's mark for none and is sent as null: "starter" gives
        // null, "standard" gives 0.2.
        object.insert("discount", p.discount < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(p.discount));
        list.append(object);
    }
    return list;
}

// Fixed amounts on moving dates, oldest first: index 0 is six days ago and index 6 is today in
// UTC. The last amount, 12345, equals the "usedToday" that a reset sets.
QJsonArray weeklyUsage() {
    static const qint64 tokens[] = {8200, 15600, 12000, 23400, 9800, 31000, 12345};
    const QDate today = QDateTime::currentDateTimeUtc().date();
    QJsonArray list;
    for (int i = 0; i < 7; ++i)
        list.append(QJsonObject{{"date", today.addDays(i - 6).toString(QStringLiteral("yyyy-MM-dd"))},
                                {"tokens", tokens[i]}});
    return list;
}

} // namespace

void registerTokenRoutes(DevService& service) {
    // Shared by the handlers and the reset action, which capture the pointer by value; that keeps
    // the account alive after this function returns.
    auto account = std::make_shared<TokenAccount>();
    service.onReset([account] { account->reset(); });
    // Every route of the account needs the session token, as on the real service.
    const auto signedIn = [&service](Handler handler) -> Handler {
        return [&service, handler = std::move(handler)](const httplib::Request& q, httplib::Response& r) {
            if (service.signedInAccount(q, r))
                handler(q, r);
        };
    };

    service.route("GET", "/api/v1/token/balance",
                  signedIn([account](const httplib::Request&, httplib::Response& r) {
                      DevService::replyJson(r, envelope(account->balance()));
                  }));
    service.route("GET", "/api/v1/token/packages",
                  signedIn([](const httplib::Request&, httplib::Response& r) {
                      DevService::replyJson(r, envelope(packageList()));
                  }));
    service.route("GET", "/api/v1/token/transactions",
                  signedIn([account](const httplib::Request&, httplib::Response& r) {
                      DevService::replyJson(r, envelope(account->transactions()));
                  }));
    service.route("GET", "/api/v1/token/usage/weekly",
                  signedIn([](const httplib::Request&, httplib::Response& r) {
                      DevService::replyJson(r, envelope(weeklyUsage()));
                  }));
    service.route("POST", "/api/v1/token/recharge",
                  signedIn([account](const httplib::Request& q, httplib::Response& r) {
                      const Package* package = findPackage(bodyOf(q).value("packageId").toString());
                      // The refusal is in the body's code only; the HTTP status stays 200, unlike
                      // the unknown order below, which also sets 404 as the status.
                      if (!package) {
                          DevService::replyJson(
                              r, {{"code", 404}, {"message", "套餐不存在"}, {"data", QJsonValue::Null}});
                          return;
                      }
                      const Order order = account->createOrder(*package);
                      DevService::replyJson(r, envelope(QJsonObject{{"orderNo", order.orderNo},
                                                                    {"qrUrl", order.qrUrl},
                                                                    {"amountYuan", order.amountYuan}}));
                  }));
    // The order number is one path segment; the server hands it over decoded.
    static const std::regex statusPath("/api/v1/token/recharge/(.+)/status");
    // Must accept the same paths as statusPath, which differs only in the group that picks out the
    // number. The handler doesn't check its own match, so change both together.
    service.routePattern("GET", "/api/v1/token/recharge/.+/status",
                         signedIn([account](const httplib::Request& q, httplib::Response& r) {
                             std::smatch match;
                             std::regex_match(q.path, match, statusPath);
                             const auto order = account->order(QString::fromStdString(match[1].str()));
                             if (!order) {
                                 DevService::replyJson(r, {{"code", 404}, {"message", "订单不存在"}}, 404);
                                 return;
                             }
                             QJsonObject status{{"status", order->paid ? "paid" : "pending"}};
                             // The balance is sent only once the order is paid. It is the balance
                             // at the time of this request, so it also includes other orders paid
                             // by then.
                             if (order->paid)
                                 status.insert("newBalance", account->totalBalance());
                             DevService::replyJson(r, envelope(status));
                         }));
    service.route(
        "POST", "/api/v1/user/change-password",
        signedIn([account](const httplib::Request& q, httplib::Response& r) {
            const QJsonObject body = bodyOf(q);
            // Checked by type, because toString would turn a missing or numeric field into an
            // empty string and the reply would then blame the password instead of the request.
            if (!body.value("oldPassword").isString() || !body.value("newPassword").isString()) {
                DevService::replyJson(
                    r, {{"code", 400}, {"message", "请求格式错误"}, {"data", QJsonValue::Null}});
                return;
            }
            const int code = account->changePassword(body.value("oldPassword").toString(),
                                                     body.value("newPassword").toString());
            const QString message = code == 0      ? QStringLiteral("密码修改成功")
                                    : code == 1001 ? QStringLiteral("原密码错误")
                                                   : QStringLiteral("新密码不能为空");
            DevService::replyJson(r, {{"code", code}, {"message", message}, {"data", QJsonValue::Null}});
        }));

    // Control: {"orderNo": ...} marks that order paid, no number the newest one.
    service.controlRoute("POST", "token/pay", [account](const httplib::Request& q, httplib::Response& r) {
        // A missing or unreadable body also gives an empty number and so pays the newest order.
        // The 404 covers both an unknown number and an account without orders.
        if (account->pay(bodyOf(q).value("orderNo").toString()))
            DevService::replyJson(r, {{"ok", true}});
        else
            DevService::replyJson(r, {{"error", "no such order"}}, 404);
    });
    // Control: {"orderNo": ...} is the number of the next order created.
    service.controlRoute("POST", "token/next-order",
                         [account](const httplib::Request& q, httplib::Response& r) {
                             account->setNextOrderNo(bodyOf(q).value("orderNo").toString());
                             DevService::replyJson(r, {{"ok", true}});
                         });
    // Lists the orders in the order they were created, as a bare array without the envelope;
    // set_content is used because replyJson takes only an object.
    service.controlRoute("GET", "token/orders", [account](const httplib::Request&, httplib::Response& r) {
        r.set_content(QJsonDocument(account->orders()).toJson(QJsonDocument::Compact).toStdString(),
                      "application/json");
    });
}

} // namespace devservice
