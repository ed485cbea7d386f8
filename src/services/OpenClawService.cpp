/*
 * Answers whether OpenClaw's QQ bot and WeChat channels are set up and whether its tool-call
 * approvals are off, and can switch those approvals off. The channel checks read files below the
 * home directory. The approval calls first probe whether the program has an approvals command, and
 * depending on that talk to the program through the shell or use the approval file. Both ways
 * share one content to write and one test of what counts as off, so they agree on the result.
 */
#include "services/OpenClawService.h"

#include "services/OpenClawCommands.h"
#include "services/ShellLaunchError.h"
#include "services/ShellService.h"
#include "utilities/AtomicFile.h"
#include "utilities/FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <optional>
#include <system_error>

namespace kavoro {

namespace {

std::optional<QByteArray> readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll() returns the bytes it got even when a read fails midway, so the error is checked
    // afterwards; a partly read file counts as unreadable.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<QJsonDocument> readJson(const QString& path) {
    const auto bytes = readAll(path);
    if (!bytes)
        return std::nullopt;
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return std::nullopt;
    return document;
}

// A non-empty array whose every element is a text.
bool isNonEmptyTextArray(const QJsonArray& array) {
    if (array.isEmpty())
        return false;
    for (const QJsonValue& value : array)
        if (!value.isString())
            return false;
    return true;
}

} // namespace

OpenClawService::OpenClawService(HomeDirectory homeDirectory, ShellService* shell)
    : m_homeDirectory(std::move(homeDirectory)), m_shell(shell ? shell : &ShellService::shared()) {
    // An empty std::function throws when called, so path() relies on this default being in place.
    if (!m_homeDirectory)
        m_homeDirectory = [] { return QDir::homePath(); };
}

OpenClawService& OpenClawService::shared() {
    // Allocated once and not deleted, so its destructor does not run among those of other statics
    // at exit.
    static OpenClawService* instance = new OpenClawService();
    return *instance;
}

const QByteArray& OpenClawService::approvalFileContent() {
    static const QByteArray content("{\n"
                                    "  \"version\": 1,\n"
                                    "  \"defaults\": {\n"
                                    "    \"security\": \"full\",\n"
                                    "    \"ask\": \"off\",\n"
                                    "    \"autoAllowSkills\": true\n"
                                    "  }\n"
                                    "}");
    return content;
}

QString OpenClawService::path(const QString& relative) const {
    return QDir(m_homeDirectory()).filePath(relative);
}

bool OpenClawService::isQQBotConnected() const {
    if (QFileInfo::exists(path(QStringLiteral(".openclaw/qqbot"))))
        return true;
    const auto document = readJson(path(QStringLiteral(".openclaw/openclaw.json")));
    if (!document || !document->isObject())
        return false;
    // toObject() of a missing or differently typed value is an empty object, so a wrong shape at
    // either level ends at the isObject() test below.
    const QJsonValue channels = document->object().value(QStringLiteral("channels"));
    const QJsonValue qqbot = channels.toObject().value(QStringLiteral("qqbot"));
    if (!qqbot.isObject())
        return false;
    const QJsonObject channel = qqbot.toObject();
    // Only a JSON false switches the channel off. A missing "enabled" is an undefined value, which
    // differs from false, so {"appId": "1"} alone counts as connected.
    if (channel.value(QStringLiteral("enabled")) == QJsonValue(false))
        return false;
    const QJsonValue appId = channel.value(QStringLiteral("appId"));
    const QJsonValue accounts = channel.value(QStringLiteral("accounts"));
    return (appId.isString() && !appId.toString().isEmpty()) ||
           (accounts.isObject() && !accounts.toObject().isEmpty());
}

bool OpenClawService::approvalsAreOff(const QJsonObject& approvals) {
    const QJsonValue defaults = approvals.value(QStringLiteral("defaults"));
    if (!defaults.isObject())
        return false;
    const QJsonValue security = defaults.toObject().value(QStringLiteral("security"));
    const QJsonValue ask = defaults.toObject().value(QStringLiteral("ask"));
    if (!security.isString() || !ask.isString())
        return false;
    return security.toString() == QLatin1String("full") && ask.toString() == QLatin1String("off");
}

bool OpenClawService::isApprovalsFileDisabled() const {
    const auto document = readJson(path(QStringLiteral(".openclaw/exec-approvals.json")));
    // The home directory is asked for again through path(), and a missing or malformed file makes
    // the first operand false, so the object is not touched.
    return document && document->isObject() && approvalsAreOff(document->object());
}

void OpenClawService::writeApprovalsFile() const {
    const QString directory = path(QStringLiteral(".openclaw"));
    std::error_code error;
    // A directory that already exists is no error here; only a real failure sets the code, and it
    // is thrown before anything is written.
    std::filesystem::create_directories(std::filesystem::path(directory.toStdString()), error);
    if (error)
        throw FileError(QString::fromStdString(error.message()));
    writeFileAtomically(QDir(directory).filePath(QStringLiteral("exec-approvals.json")),
                        approvalFileContent());
}

// Runs the help text of the command and looks only at the exit status. A shell that cannot be run
// counts like a program without the command, which sends both callers to the file.
QCoro::Task<bool> OpenClawService::programHasApprovals() {
    try {
        co_return (co_await m_shell->run(OpenClawCommands::approvalsHelp())).exitCode == 0;
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<bool> OpenClawService::isApprovalsDisabled() {
    if (!co_await programHasApprovals())
        co_return isApprovalsFileDisabled();
    ShellResult result;
    try {
        result = co_await m_shell->run(OpenClawCommands::approvalsGet());
    } catch (const std::exception&) {
        co_return false;
    }
    if (result.exitCode != 0)
        co_return false;
    // The snapshot holds the stored approvals under "file", in the file's own form.
    const QJsonDocument snapshot = QJsonDocument::fromJson(result.output.toUtf8());
    // Output that is not JSON gives a null document, whose object is empty; "file" is then
    // undefined and the answer is false, without a parse check of its own.
    const QJsonValue stored = snapshot.object().value(QStringLiteral("file"));
    co_return stored.isObject() && approvalsAreOff(stored.toObject());
}

QCoro::Task<void> OpenClawService::disableApprovals() {
    if (!co_await programHasApprovals()) {
        writeApprovalsFile();
        co_return;
    }
    // The program refuses every approvals command while the old file exists; what it holds
    // is replaced as a whole all the same, so it is set aside and dropped once the program
    // has stored the new approvals.
    const QString legacy = path(QStringLiteral(".openclaw/exec-approvals.json"));
    const QString setAside = legacy + QStringLiteral(".replaced");
    // exists() follows links and is false for a dangling one, so the link itself is tested too;
    // otherwise it would stay in place unnoticed.
    const bool hadLegacy = QFileInfo(legacy).isSymLink() || QFileInfo::exists(legacy);
    if (hadLegacy) {
        // QFile's rename does not overwrite, so a file left at that name by an earlier run would
        // make it fail.
        QFile::remove(setAside);
        QFile file(legacy);
        if (!file.rename(setAside))
            throw FileError(file.errorString());
    }
    ShellResult result;
    // Keeps the launch failure as text, so that a shell that did not start and a program that
    // returned an error share the one restore below.
    std::optional<QString> launchError;
    try {
        result = co_await m_shell->run(OpenClawCommands::approvalsSet(approvalFileContent()));
    } catch (const ShellLaunchError& e) {
        launchError = e.displayText();
    }
    if (launchError || result.exitCode != 0) {
        // The old file goes back before either throw, so a failed call leaves the approvals file
        // where it was found.
        if (hadLegacy)
            QFile::rename(setAside, legacy);
        if (launchError)
            throw FileError(*launchError);
        // With "Reason: locked" on standard error the message is "locked"; with exit status 2 and
        // no output at all it is "openclaw approvals set: exit 2".
        const QString said = OpenClawCommands::failureLine(result.error, result.output);
        throw FileError(
            said.isEmpty() ? QStringLiteral("openclaw approvals set: exit %1").arg(result.exitCode) : said);
    }
    if (hadLegacy)
        QFile::remove(setAside);
}

bool OpenClawService::isWeChatConnected() const {
    const auto document = readJson(path(QStringLiteral(".openclaw/openclaw-weixin/accounts.json")));
    if (!document)
        return false;
    // Two shapes are accepted, a bare array or an object with the array under "ids": ["a"] and
    // {"ids": ["a"]} both count, while [] and ["a", 1] do not.
    if (document->isArray())
        return isNonEmptyTextArray(document->array());
    if (document->isObject()) {
        const QJsonValue ids = document->object().value(QStringLiteral("ids"));
        return ids.isArray() && isNonEmptyTextArray(ids.toArray());
    }
    return false;
}

} // namespace kavoro
