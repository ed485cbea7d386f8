#pragma once

#include <httplib.h>

#include <QJsonObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace devservice {

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// A reply set through the control interface; it answers every request to its path (and
// method, when given) until reset, or for `times` requests.
struct ReplyOverride {
    std::string method; // empty: any
    int status = 200;
    std::multimap<std::string, std::string> headers;
    std::string body;
    int delayMs = 0;
    int trickleMs = 0; // send the body one byte at a time with this pause between bytes
    int times = -1;    // -1: until reset
};

struct Account {
    std::string userId;
    std::string displayName;
    std::string apiKey;
    bool revoked = false;
};

// The local stand-in for the vendor's services. Routes are registered by the modules of this
// tool; the control interface under "/__control/" lets tests set replies and read the requests.
class DevService {
public:
    DevService();

    void route(const std::string& method, const std::string& path, Handler handler);
    // A route for every path that matches `pattern` whole; exact routes are tried first.
    void routePattern(const std::string& method, const std::string& pattern, Handler handler);
    // A control call under "/__control/" + name, answered by the module that registers it.
    void controlRoute(const std::string& method, const std::string& name, Handler handler);
    // Run by "/__control/reset", so modules with state start afresh.
    void onReset(std::function<void()> action);

    int bindAnyPort();
    bool bind(int port);
    void listen();
    void stop();
    std::string origin() const;

    // Accounts and tokens of the web login.
    std::string issueToken(const Account& account);
    std::optional<Account> account(const std::string& token);
    void revoke(const std::string& token);
    // The account of the request's bearer token; without a valid one, the 401 reply of the
    // real service is set on `response` and nothing is returned.
    std::optional<Account> signedInAccount(const httplib::Request& request, httplib::Response& response);

    // Waits, but returns early when the service is stopping.
    void pause(std::chrono::milliseconds duration);

    static std::string bearerToken(const httplib::Request& request);
    static void replyJson(httplib::Response& response, const QJsonObject& object, int status = 200);
    static std::string randomHex(int bytes);

private:
    void dispatch(const httplib::Request& request, httplib::Response& response);
    void control(const httplib::Request& request, httplib::Response& response);
    bool applyOverride(const httplib::Request& request, httplib::Response& response);
    void record(const httplib::Request& request);

    httplib::Server m_server;
    int m_port = 0;
    std::map<std::pair<std::string, std::string>, Handler> m_routes;
    std::vector<std::tuple<std::string, std::regex, Handler>> m_patternRoutes;
    std::map<std::pair<std::string, std::string>, Handler> m_controlRoutes;
    std::vector<std::function<void()>> m_resetActions;

    std::mutex m_mutex;
    std::condition_variable m_stopping;
    std::atomic<bool> m_stopped{false};
    std::map<std::string, std::vector<ReplyOverride>> m_overrides; // by path
    std::vector<QJsonObject> m_requests;
    std::map<std::string, Account> m_tokens;
};

void registerAuthRoutes(DevService& service);
void registerCatalogRoutes(DevService& service);
void registerQQBotRoutes(DevService& service);
void registerTokenRoutes(DevService& service);
void registerUpdateRoutes(DevService& service);

} // namespace devservice
