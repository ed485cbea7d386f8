#include "services/APIError.h"

#include "utilities/DisplayText.h"

namespace kavoro {

// The message may be a whole reply body (megabytes from a hostile service): the error, which is
// copied, logged and shown, keeps a paragraph of it.
APIError::APIError(Kind kind, int code, QString message)
    : m_kind(kind), m_code(code), m_message(DisplayText::paragraph(message)),
      m_what(displayText().toStdString()) {}

APIError APIError::httpError(int code, const QString& message) {
    return {Kind::httpError, code, message};
}
APIError APIError::decodingError(const QString& underlying) {
    return {Kind::decodingError, 0, underlying};
}
APIError APIError::networkError(const QString& underlying) {
    return {Kind::networkError, 0, underlying};
}
APIError APIError::invalidURL() {
    return {Kind::invalidURL, 0, {}};
}
APIError APIError::invalidResponse() {
    return {Kind::invalidResponse, 0, {}};
}
APIError APIError::unauthorized() {
    return {Kind::unauthorized, 0, {}};
}

QString APIError::displayText() const {
    switch (m_kind) {
    case Kind::httpError:
        return QStringLiteral("HTTP %1: %2").arg(m_code).arg(m_message);
    case Kind::decodingError:
        return QStringLiteral("数据解析错误: ") + m_message;
    case Kind::networkError:
        return QStringLiteral("网络错误: ") + m_message;
    case Kind::invalidURL:
        return QStringLiteral("无效的 URL");
    case Kind::invalidResponse:
        return QStringLiteral("无效的服务器响应");
    case Kind::unauthorized:
        return QStringLiteral("认证过期，请重新登录");
    }
    return {};
}

} // namespace kavoro
