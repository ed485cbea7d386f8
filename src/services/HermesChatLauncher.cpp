#include "services/HermesChatLauncher.h"

#include "platform/TerminalLauncher.h"
#include "utilities/AtomicFile.h"
#include "utilities/FileError.h"

#include <QDir>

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

} // namespace

HermesChatLauncher::HermesChatLauncher(QString directory, TerminalLauncher& terminal)
    : m_directory(std::move(directory)), m_terminal(terminal) {}

HermesChatLauncher& HermesChatLauncher::shared() {
    static HermesChatLauncher* instance =
        new HermesChatLauncher(QStringLiteral("/tmp"), TerminalLauncher::shared());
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

bool HermesChatLauncher::open(const QString& homePath) const {
    const QString path = launcherPath();
    constexpr auto mode755 = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                             QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                             QFileDevice::ExeOther;
    try {
        writeFileAtomically(path, launcherText(homePath).toUtf8(), QFileDevice::Permissions(mode755));
    } catch (const FileError&) {
        return false;
    }
    return m_terminal.openScript(path);
}

} // namespace kavoro
