#include "services/HermesChatLauncher.h"

#include "platform/TerminalLaunchError.h"
#include "platform/TerminalLauncher.h"
#include "services/HermesLaunchError.h"
#include "utilities/AtomicFile.h"
#include "utilities/FileError.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace kavoro {

namespace {

// Inside double quotes the shell still gives `$`, "`", `\` and `"` a meaning.
QString escapedForDoubleQuotes(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('$') || c == QLatin1Char('`') || c == QLatin1Char('\\') || c == QLatin1Char('"'))
            result += QLatin1Char('\\');
        result += c;
    }
    return result;
}

// Only this user can create, replace or re-point anything in the directory: it is a real
// directory (not a link) owned by this user that nobody else may write to.
bool isPrivateDirectory(const QString& path) {
    struct stat info {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Nothing at `path`, or a plain file of this user. The atomic writer would follow a link and
// replace whatever it points at.
bool isReplaceable(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT;
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

} // namespace

HermesChatLauncher::HermesChatLauncher(QString directory, TerminalLauncher& terminal)
    : m_directory(std::move(directory)), m_terminal(terminal) {}

HermesChatLauncher& HermesChatLauncher::shared() {
    // The user's private runtime directory: a fixed name in the shared /tmp could be planted
    // by another user beforehand.
    static HermesChatLauncher* instance = new HermesChatLauncher(
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), TerminalLauncher::shared());
    return *instance;
}

QString HermesChatLauncher::launcherPath() const {
    return QDir(m_directory).filePath(QString::fromLatin1(fileName));
}

QString HermesChatLauncher::launcherText(const QString& homePath) {
    const QStringList lines = {
        QStringLiteral("#!/bin/bash"),
        QStringLiteral("# 切换当前终端窗口为 Pro（深色）profile"),
        QStringLiteral("osascript -e 'tell application \"Terminal\" to set current settings of front window "
                       "to settings set \"Pro\"' 2>/dev/null"),
        QStringLiteral("export PATH=\"") + escapedForDoubleQuotes(homePath) +
            QStringLiteral("/.local/bin:$PATH\""),
        QStringLiteral("clear"),
        QStringLiteral("hermes chat"),
    };
    return lines.join(QLatin1Char('\n'));
}

void HermesChatLauncher::open(const QString& homePath) const {
    const QString failed = QStringLiteral("无法打开 Hermes 对话：");
    const QString path = launcherPath();
    if (!isPrivateDirectory(m_directory))
        throw HermesLaunchError(failed + QStringLiteral("启动脚本的目录 %1 不是只属于当前用户的目录，"
                                                        "为安全起见没有写入。")
                                             .arg(QDir::toNativeSeparators(m_directory)));
    if (!isReplaceable(path))
        throw HermesLaunchError(failed +
                                QStringLiteral("%1 是链接、目录或其他用户的文件，为安全起见没有覆盖。")
                                    .arg(QDir::toNativeSeparators(path)));
    constexpr auto mode755 = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                             QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                             QFileDevice::ExeOther;
    try {
        writeFileAtomically(path, launcherText(homePath).toUtf8(), QFileDevice::Permissions(mode755));
    } catch (const FileError& e) {
        throw HermesLaunchError(failed + QStringLiteral("启动脚本无法写入（%1）。").arg(e.displayText()));
    }
    try {
        m_terminal.openScript(path);
    } catch (const TerminalLaunchError& e) {
        throw HermesLaunchError(failed + e.displayText());
    }
}

} // namespace kavoro
