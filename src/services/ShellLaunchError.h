#pragma once

#include <QString>

#include <exception>
#include <string>

namespace kavoro {

// The shell could not be started. Thrown by the shell runner's operations.
class ShellLaunchError : public std::exception {
public:
    explicit ShellLaunchError(QString description);

    QString displayText() const { return m_description; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_description;
    std::string m_what;
};

} // namespace kavoro
