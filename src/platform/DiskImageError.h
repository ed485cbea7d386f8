#pragma once

#include <QString>

#include <exception>
#include <string>

namespace kavoro {

// The package is not a usable image: the tool refused it, its reply names no mount point, or
// the archive holds what may not be extracted. What the user sees is the caller's own error.
class DiskImageError : public std::exception {
public:
    DiskImageError();

    QString displayText() const;
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};

} // namespace kavoro
