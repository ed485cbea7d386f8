/*
 * Answers questions about one configuration file under the home directory and makes one edit to
 * it, treating it as plain text. Each question reads the file afresh, so nothing is cached and a
 * change made by another program shows at the next call. The edit reads the text, changes it in
 * memory, writes it only when it differs, and then judges the result with the same test that
 * answers the question.
 */
#include "services/HermesService.h"

#include "utilities/AtomicFile.h"
#include "utilities/FileError.h"
#include "utilities/TextCoding.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace kavoro {

HermesService::HermesService(QString homeDir) : m_homeDir(std::move(homeDir)) {}

HermesService& HermesService::shared() {
    static HermesService* instance = new HermesService(QDir::homePath());
    return *instance;
}

QString HermesService::configPath() const {
    return m_homeDir + QStringLiteral("/.hermes/config.yaml");
}

std::optional<QString> HermesService::readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got before a failure, so without this check a cut-off text
    // could pass for the whole configuration and be written back.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return decodeUtf8Strict(bytes);
}

bool HermesService::isWeChatConnected() const {
    const auto text = readText(configPath());
    return text && (text->contains(QLatin1String("weixin")) || text->contains(QLatin1String("wecom")));
}

bool HermesService::isApprovalsDisabled() const {
    const auto text = readText(configPath());
    return text && approvalsAreOffIn(*text);
}

bool HermesService::approvalsAreOffIn(const QString& text) {
    return text.contains(QLatin1String("mode: \"off\"")) || text.contains(QLatin1String("mode: 'off'"));
}

QString HermesService::textWithApprovalsOff(const QString& text) {
    QString result = text;
    if (result.contains(QLatin1String("approvals:"))) {
        // Hermes's own documentation writes the value bare (`mode: manual`); a quoted one
        // must match its closing quote, a bare one must end the word.
        static const QRegularExpression mode(
            QStringLiteral("mode: (?:\"(?:manual|smart)\"|'(?:manual|smart)'|(?:manual|smart)(?![\\w-]))"));
        // `mode: smart` becomes `mode: "off"`, but `mode: smart-x` stays, since the lookahead
        // refuses a hyphen or word character after a bare value.
        result.replace(mode, QStringLiteral("mode: \"off\""));
        return result;
    }
    // The leading line feed keeps the block apart from a last line that has no line feed of its
    // own.
    result += QStringLiteral("\n# 关闭工具调用询问（等同 --yolo）\napprovals:\n  mode: \"off\"\n");
    return result;
}

bool HermesService::disableApprovals() const {
    const QString path = configPath();
    const std::optional<QString> text = readText(path);
    if (!text)
        return false;
    const QString edited = textWithApprovalsOff(*text);
    // A text that needs no change skips the write and can still return true below.
    if (edited != *text) {
        try {
            writeFileAtomically(path, edited.toUtf8());
        } catch (const FileError&) {
            return false;
        }
    }
    // Off only when the file now says so: a text the edit does not recognise stays as it was.
    return approvalsAreOffIn(edited);
}

} // namespace kavoro
