#pragma once

#include <QString>

#include <exception>
#include <string>

namespace kavoro {

// A failure of the self-update path; what the user sees is displayText().
class UpdateError : public std::exception {
public:
    enum class Kind {
        hashMismatch,
        extractFailed,
        noAppFound,
        signatureInvalid,
        fileNotFound,
        fileReadError,
        wrongBuild,
    };

    explicit UpdateError(Kind kind);

    static UpdateError hashMismatch() { return UpdateError(Kind::hashMismatch); }
    static UpdateError extractFailed() { return UpdateError(Kind::extractFailed); }
    static UpdateError noAppFound() { return UpdateError(Kind::noAppFound); }
    static UpdateError signatureInvalid() { return UpdateError(Kind::signatureInvalid); }
    static UpdateError fileNotFound() { return UpdateError(Kind::fileNotFound); }
    static UpdateError fileReadError() { return UpdateError(Kind::fileReadError); }
    // The new bundle is not the offered build, or not newer than the running one.
    static UpdateError wrongBuild() { return UpdateError(Kind::wrongBuild); }

    Kind kind() const { return m_kind; }
    QString displayText() const;
    // The case's name ("hashMismatch", ...), for the console.
    QString caseName() const;
    const char* what() const noexcept override { return m_what.c_str(); }

    bool operator==(const UpdateError& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
    std::string m_what;
};

} // namespace kavoro
