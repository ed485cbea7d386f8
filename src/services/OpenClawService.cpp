#include "services/OpenClawService.h"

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

OpenClawService::OpenClawService(HomeDirectory homeDirectory) : m_homeDirectory(std::move(homeDirectory)) {
    if (!m_homeDirectory)
        m_homeDirectory = [] { return QDir::homePath(); };
}

OpenClawService& OpenClawService::shared() {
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
    return QFileInfo::exists(path(QStringLiteral(".openclaw/qqbot")));
}

bool OpenClawService::isApprovalsDisabled() const {
    const auto document = readJson(path(QStringLiteral(".openclaw/exec-approvals.json")));
    if (!document || !document->isObject())
        return false;
    const QJsonValue defaults = document->object().value(QStringLiteral("defaults"));
    if (!defaults.isObject())
        return false;
    const QJsonValue security = defaults.toObject().value(QStringLiteral("security"));
    const QJsonValue ask = defaults.toObject().value(QStringLiteral("ask"));
    if (!security.isString() || !ask.isString())
        return false;
    return security.toString() == QLatin1String("full") && ask.toString() == QLatin1String("off");
}

void OpenClawService::disableApprovals() const {
    const QString directory = path(QStringLiteral(".openclaw"));
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(directory.toStdString()), error);
    if (error)
        throw FileError(QString::fromStdString(error.message()));
    writeFileAtomically(QDir(directory).filePath(QStringLiteral("exec-approvals.json")),
                        approvalFileContent());
}

bool OpenClawService::isWeChatConnected() const {
    const auto document = readJson(path(QStringLiteral(".openclaw/openclaw-weixin/accounts.json")));
    if (!document)
        return false;
    if (document->isArray())
        return isNonEmptyTextArray(document->array());
    if (document->isObject()) {
        const QJsonValue ids = document->object().value(QStringLiteral("ids"));
        return ids.isArray() && isNonEmptyTextArray(ids.toArray());
    }
    return false;
}

} // namespace kavoro
