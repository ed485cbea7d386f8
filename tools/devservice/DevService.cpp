/*
 * Runs a local HTTP server whose replies can be scripted while it runs. Each request lands in one
 * dispatcher: control requests are handled apart, while others are recorded, then answered by a
 * matching override, an exact route, a pattern route or a 404, in that order. Routes and reset
 * actions have to be registered before listening starts, since their tables are read without a
 * lock. One mutex guards the sessions, overrides and recorded requests that the server's threads
 * share, and it is also what delayed replies wait on until their time is up or the service stops.
 */
#include "DevService.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <random>
#include <strings.h>

namespace devservice {

namespace {

QString str(const std::string& s) {
    return QString::fromStdString(s);
}

QJsonObject requestRecord(const httplib::Request& request) {
    QJsonObject headers;
    for (const auto& [name, value] : request.headers) {
        // The HTTP library adds these four to the headers itself; the client did not send them.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
            continue;
        // Lowercase names let a reader look a header up without knowing how the client spelled it.
        // If a header is repeated, the last value stands.
        headers.insert(str(name).toLower(), str(value));
    }
    QString query;
    // Taken from the raw target, so the query keeps its percent-encoding: /authorize?state=S gives
    // state=S. Without a question mark it stays empty.
    const auto q = request.target.find('?');
    if (q != std::string::npos)
        query = str(request.target.substr(q + 1));
    // The body is base64 because it may hold bytes that a JSON string cannot carry.
    return QJsonObject{
        {"method", str(request.method)},
        {"path", str(request.path)},
        {"target", str(request.target)},
        {"query", query},
        {"headers", headers},
        {"body_base64", QString::fromLatin1(QByteArray::fromStdString(request.body).toBase64())},
    };
}

} // namespace

DevService::DevService() {
    // The server gets this one handler for all paths, so recording and overrides come before any
    // route, even for paths that have none. It holds the object's address, so the service must
    // stay where it was built.
    const Handler all = [this](const httplib::Request& q, httplib::Response& r) { dispatch(q, r); };
    m_server.Get(".*", all);
    m_server.Post(".*", all);
    m_server.Put(".*", all);
    m_server.Patch(".*", all);
    m_server.Delete(".*", all);
    m_server.Options(".*", all);
}

void DevService::route(const std::string& method, const std::string& path, Handler handler) {
    // Registering the same method and path again replaces the earlier handler.
    m_routes[{method, path}] = std::move(handler);
}

void DevService::routePattern(const std::string& method, const std::string& pattern, Handler handler) {
    // Kept in order of registration, which decides between patterns that match the same path: the
    // first one wins.
    m_patternRoutes.emplace_back(method, std::regex(pattern), std::move(handler));
}

void DevService::controlRoute(const std::string& method, const std::string& name, Handler handler) {
    m_controlRoutes[{method, "/__control/" + name}] = std::move(handler);
}

void DevService::onReset(std::function<void()> action) {
    m_resetActions.push_back(std::move(action));
}

int DevService::bindAnyPort() {
    m_port = m_server.bind_to_any_port("127.0.0.1");
    return m_port;
}

bool DevService::bind(int port) {
    // On failure the stored port is left as it was, so origin() does not name a port that was
    // never bound.
    if (!m_server.bind_to_port("127.0.0.1", port))
        return false;
    m_port = port;
    return true;
}

void DevService::listen() {
    // Blocks the calling thread until stop(), and needs a successful bind first.
    m_server.listen_after_bind();
}

void DevService::stop() {
    // The flag goes up before the wake-up because pause() checks it again when woken; with the
    // flag still down, a waiting handler would go back to sleep for the rest of its delay.
    m_stopped = true;
    m_stopping.notify_all();
    m_server.stop();
}

std::string DevService::origin() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::string DevService::randomHex(int bytes) {
    // One generator for each thread, so no lock is needed.
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        // One byte gives two digits: 0xa7 becomes "a7", so randomHex(16) is 32 characters long.
        const auto b = static_cast<unsigned>(engine() & 0xff);
        out += digits[b >> 4];
        out += digits[b & 0xf];
    }
    return out;
}

std::string DevService::issueToken(const Account& account) {
    const std::string token = "tok-" + randomHex(16);
    std::lock_guard lock(m_mutex);
    m_tokens[token] = account;
    return token;
}

std::optional<Account> DevService::account(const std::string& token) {
    std::lock_guard lock(m_mutex);
    const auto it = m_tokens.find(token);
    // A revoked token is treated like an unknown one. The caller gets a copy, which stays valid
    // after the lock is released.
    if (it == m_tokens.end() || it->second.revoked)
        return std::nullopt;
    return it->second;
}

void DevService::revoke(const std::string& token) {
    std::lock_guard lock(m_mutex);
    if (const auto it = m_tokens.find(token); it != m_tokens.end())
        it->second.revoked = true;
}

std::optional<Account> DevService::signedInAccount(const httplib::Request& request,
                                                   httplib::Response& response) {
    // A request without a bearer token looks up the empty string, which is never issued because
    // tokens start with "tok-". It ends in the same 401 as a revoked one.
    auto found = account(bearerToken(request));
    if (!found)
        replyJson(response, {{"code", 401}, {"message", "token invalid"}}, 401);
    return found;
}

void DevService::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    // The wait gives up the mutex, so other requests are served meanwhile. Callers must not hold
    // it themselves, or the lock above would deadlock.
    m_stopping.wait_for(lock, duration, [this] { return m_stopped.load(); });
}

std::string DevService::bearerToken(const httplib::Request& request) {
    const std::string value = request.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    // The prefix has to match exactly, including case and the space; any other header value gives
    // an empty token.
    return value.rfind(prefix, 0) == 0 ? value.substr(prefix.size()) : std::string();
}

void DevService::replyJson(httplib::Response& response, const QJsonObject& object, int status) {
    response.status = status;
    response.set_content(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(),
                         "application/json; charset=utf-8");
}

void DevService::dispatch(const httplib::Request& request, httplib::Response& response) {
    // Comes first, so control requests do not show up among the recorded ones and cannot be
    // overridden.
    if (request.path.rfind("/__control/", 0) == 0) {
        control(request, response);
        return;
    }
    // Recorded before the overrides are tried, so requests answered by one are listed too.
    record(request);
    if (applyOverride(request, response))
        return;
    const auto it = m_routes.find({request.method, request.path});
    if (it != m_routes.end()) {
        it->second(request, response);
        return;
    }
    for (const auto& [method, pattern, handler] : m_patternRoutes) {
        // The pattern has to match the whole path, not just a part of it.
        if (method == request.method && std::regex_match(request.path, pattern)) {
            handler(request, response);
            return;
        }
    }
    replyJson(response, {{"code", 404}, {"message", "not found"}}, 404);
}

void DevService::record(const httplib::Request& request) {
    QJsonObject entry = requestRecord(request);
    std::lock_guard lock(m_mutex);
    m_requests.push_back(std::move(entry));
}

bool DevService::applyOverride(const httplib::Request& request, httplib::Response& response) {
    ReplyOverride reply;
    {
        std::lock_guard lock(m_mutex);
        // Overrides are found by the path alone, without the query.
        const auto it = m_overrides.find(request.path);
        if (it == m_overrides.end())
            return false;
        auto& list = it->second;
        auto match = std::find_if(list.begin(), list.end(), [&](const ReplyOverride& o) {
            return o.method.empty() || o.method == request.method;
        });
        if (match == list.end())
            return false;
        // Copied out before the count is touched, because erasing ends the life of the entry, and
        // so that the delay below runs without the lock. With times 2 the first use leaves 1 and
        // the second removes the entry; zero or a negative count never runs out.
        reply = *match;
        if (match->times > 0 && --match->times == 0)
            list.erase(match);
    }
    if (reply.delayMs > 0)
        pause(std::chrono::milliseconds(reply.delayMs));
    response.status = reply.status;
    std::string contentType = "application/json; charset=utf-8";
    for (const auto& [name, value] : reply.headers) {
        // The content type is handed over with the body below; set as a header as well, it would
        // be sent twice.
        if (strcasecmp(name.c_str(), "Content-Type") == 0)
            contentType = value;
        else
            response.set_header(name, value);
    }
    if (reply.trickleMs > 0) {
        // The provider runs after this function has returned, so it needs its own hold on the
        // body.
        auto body = std::make_shared<std::string>(reply.body);
        const int pauseMs = reply.trickleMs;
        // Sends one byte per call after a pause: the four bytes of "down" at 100 ms take about 400
        // ms. The call whose offset reaches the end closes the reply, and so does a stop of the
        // service.
        response.set_chunked_content_provider(contentType,
                                              [this, body, pauseMs](size_t offset, httplib::DataSink& sink) {
                                                  if (offset >= body->size() || m_stopped) {
                                                      sink.done();
                                                      return true;
                                                  }
                                                  pause(std::chrono::milliseconds(pauseMs));
                                                  sink.write(body->data() + offset, 1);
                                                  return true;
                                              });
        return true;
    }
    response.set_content(reply.body, contentType);
    return true;
}

void DevService::control(const httplib::Request& request, httplib::Response& response) {
    // A missing or malformed body becomes an empty object, so the defaults below apply.
    const QJsonObject input = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
    if (request.path == "/__control/reply" && request.method == "POST") {
        ReplyOverride reply;
        reply.method = input.value("method").toString().toStdString();
        reply.status = input.value("status").toInt(200);
        const QJsonObject headers = input.value("headers").toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            reply.headers.emplace(it.key().toStdString(), it.value().toString().toStdString());
        if (input.contains("body_base64"))
            reply.body =
                QByteArray::fromBase64(input.value("body_base64").toString().toLatin1()).toStdString();
        else
            reply.body = input.value("body").toString().toStdString();
        reply.delayMs = input.value("delay_ms").toInt(0);
        reply.trickleMs = input.value("trickle_ms").toInt(0);
        reply.times = input.value("times").toInt(-1);
        std::lock_guard lock(m_mutex);
        auto& list = m_overrides[input.value("path").toString().toStdString()];
        // The newest override goes first and wins over older ones for the same method. A reply
        // with times 1 laid over a lasting one answers once, and then the older one shows again.
        list.insert(list.begin(), std::move(reply));
        replyJson(response, {{"ok", true}});
    } else if (request.path == "/__control/reset" && request.method == "POST") {
        {
            // Held only for the clearing, so a reset action may call methods that take the mutex.
            // Sessions are not cleared: issued tokens still work after a reset.
            std::lock_guard lock(m_mutex);
            m_overrides.clear();
            m_requests.clear();
        }
        for (const auto& action : m_resetActions)
            action();
        replyJson(response, {{"ok", true}});
    } else if (request.path == "/__control/requests" && request.method == "GET") {
        QJsonArray list;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& entry : m_requests)
                list.append(entry);
        }
        response.set_content(QJsonDocument(list).toJson(QJsonDocument::Compact).toStdString(),
                             "application/json");
    } else if (request.path == "/__control/token" && request.method == "POST") {
        Account account{input.value("user_id").toString().toStdString(),
                        input.value("display_name").toString().toStdString(),
                        input.value("api_key").toString().toStdString()};
        // No lock is held here, because issueToken takes it itself.
        replyJson(response, {{"token", str(issueToken(account))}});
    } else if (const auto it = m_controlRoutes.find({request.method, request.path});
               it != m_controlRoutes.end()) {
        it->second(request, response);
    } else {
        replyJson(response, {{"error", "unknown control request"}}, 404);
    }
}

} // namespace devservice
