/*
 * Gives each kind of update failure two texts: displayText for the user and caseName for the
 * console. Both switch on the same stored kind, so a new kind needs a case in each.
 */
#include "services/UpdateError.h"

namespace kavoro {

// m_kind is declared before m_what, so it is already set when displayText() reads it here. The
// text is stored as a std::string because what() returns a pointer into it.
UpdateError::UpdateError(Kind kind) : m_kind(kind), m_what(displayText().toStdString()) {}

QString UpdateError::displayText() const {
    switch (m_kind) {
    case Kind::hashMismatch:
        return QStringLiteral("更新包哈希验证失败，文件可能已损坏");
    case Kind::extractFailed:
        return QStringLiteral("解压更新包失败");
    case Kind::noAppFound:
        return QStringLiteral("更新包中未找到应用程序");
    case Kind::signatureInvalid:
        return QStringLiteral("新版本代码签名验证失败，更新已取消");
    case Kind::fileNotFound:
        return QStringLiteral("更新文件不存在");
    case Kind::fileReadError:
        return QStringLiteral("读取更新文件失败");
    case Kind::wrongBuild:
        return QStringLiteral("更新包不是所提供的新版本，更新已取消");
    }
    // Reached only by a value outside the listed kinds.
    return QStringLiteral("未知错误");
}

QString UpdateError::caseName() const {
    switch (m_kind) {
    case Kind::hashMismatch:
        return QStringLiteral("hashMismatch");
    case Kind::extractFailed:
        return QStringLiteral("extractFailed");
    case Kind::noAppFound:
        return QStringLiteral("noAppFound");
    case Kind::signatureInvalid:
        return QStringLiteral("signatureInvalid");
    case Kind::fileNotFound:
        return QStringLiteral("fileNotFound");
    case Kind::fileReadError:
        return QStringLiteral("fileReadError");
    case Kind::wrongBuild:
        return QStringLiteral("wrongBuild");
    }
    return QStringLiteral("unknown");
}

} // namespace kavoro
