#pragma once

#include <QString>

#include <exception>
#include <string>

namespace kavoro {

// A file or directory could not be created or written; displayText() is the system's
// description of the failure.
class FileError : public std::exception {
public:
    explicit FileError(QString description);

    QString displayText() const { return m_description; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_description;
    std::string m_what;
};

} // namespace kavoro
