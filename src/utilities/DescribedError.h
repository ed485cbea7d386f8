#pragma once

#include <QString>

#include <exception>
#include <string>

namespace kavoro {

// A failure known only by the system's description of it, which is also its display text.
// Each family of such failures derives its own type so callers can tell them apart.
class DescribedError : public std::exception {
public:
    explicit DescribedError(QString description)
        : m_description(std::move(description)), m_what(m_description.toStdString()) {}

    QString displayText() const { return m_description; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_description;
    std::string m_what;
};

} // namespace kavoro
