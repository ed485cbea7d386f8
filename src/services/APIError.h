#pragma once

#include <QString>

#include <exception>
#include <string>

namespace kavoro {

// A failure of the account-service client. Thrown through coroutines; what users see is
// displayText().
class APIError : public std::exception {
public:
    enum class Kind { httpError, decodingError, networkError, invalidURL, invalidResponse, unauthorized };

    static APIError httpError(int code, const QString& message);
    static APIError decodingError(const QString& underlying);
    static APIError networkError(const QString& underlying);
    static APIError invalidURL();
    static APIError invalidResponse();
    static APIError unauthorized();

    Kind kind() const { return m_kind; }
    // httpError: the status or envelope code and the message.
    int code() const { return m_code; }
    QString message() const { return m_message; }
    // decodingError and networkError: the underlying failure's own description.
    QString underlying() const { return m_message; }

    QString displayText() const;
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    APIError(Kind kind, int code, QString message);

    Kind m_kind;
    int m_code = 0;
    QString m_message;
    std::string m_what;
};

} // namespace kavoro
