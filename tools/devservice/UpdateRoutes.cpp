// The update service: the version check, which accepts only requests signed with the app's
// product key and signing secret and offers the package to builds older than its own, and the
// download of the package a test (or scripts/run) offers through "/__control/update".
#include "DevService.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QProcessEnvironment>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace devservice {

namespace {

// Used both as the route of the download and as the default "download_url", so the two can't drift
// apart.
const char kPackagePath[] = "/downloads/Kavoro-update.zip";

// What the control call sets and the version check reports. The default value means that no update
// is offered, and assigning it is how a reset withdraws one.
struct Offer {
    bool hasUpdate = false;
    QString version;
    qint64 buildNumber = 0;
    QString releaseNotes;
    QString packagePath;
    QString downloadPath;
    QString fileHash;
    qint64 fileSize = 0;
    bool mandatory = false;
};

// Shared by the handlers of this module. The mutex guards the offer; the key and the secret are
// set once at registration, before requests are served, and a reset leaves them alone.
struct UpdateState {
    std::mutex mutex;
    Offer offer;
    QString productKey;
    QByteArray signingSecret;
};

// A variable that is set but empty counts as unset and gives the fallback.
QString fromEnvironment(const char* name, const char* fallback) {
    const QString value = QProcessEnvironment::systemEnvironment().value(QString::fromLatin1(name));
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

// Looks at every byte even after a difference, so the time taken doesn't tell where the first one
// is. Differing bits pile up in diff: 0x61 against 0x62 leaves 0x03, and later equal bytes can't
// clear it.
bool constantTimeEqual(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Why a version check is refused, or empty when it carries a valid signature.
QString signatureProblem(const httplib::Request& request, const UpdateState& state) {
    const QByteArray key = QByteArray::fromStdString(request.get_header_value("X-Product-Key"));
    const QByteArray timestamp = QByteArray::fromStdString(request.get_header_value("X-Timestamp"));
    const QByteArray signature = QByteArray::fromStdString(request.get_header_value("X-Signature"));
    // A missing header reads as an empty key and is refused here, before the timestamp and
    // signature are looked at.
    if (key != state.productKey.toUtf8())
        return QStringLiteral("unknown product key");
    bool ok = false;
    const qint64 seconds = timestamp.toLongLong(&ok);
    // The timestamp is in seconds and may be off by up to 300 either way, so a client clock that
    // runs ahead is accepted too: 300 passes, 301 doesn't. A missing or non-numeric header leaves
    // ok false.
    if (!ok || std::llabs(QDateTime::currentSecsSinceEpoch() - seconds) > 300)
        return QStringLiteral("stale or missing timestamp");
    // The signed message is the key followed directly by the timestamp text as sent, with no
    // separator: key "abc" and timestamp "100" sign "abc100". The result is 64 lowercase hex
    // digits, so a signature in capitals doesn't match.
    const QByteArray expected =
        QMessageAuthenticationCode::hash(key + timestamp, state.signingSecret, QCryptographicHash::Sha256)
            .toHex();
    if (!constantTimeEqual(signature, expected))
        return QStringLiteral("bad signature");
    return {};
}

} // namespace

void registerUpdateRoutes(DevService& service) {
    auto state = std::make_shared<UpdateState>();
    // Read once here; changing the environment later has no effect on a running service.
    state->productKey = fromEnvironment("KAVORO_PRODUCT_KEY", KAVORO_DEV_PRODUCT_KEY);
    state->signingSecret = fromEnvironment("KAVORO_SIGNING_SECRET", KAVORO_DEV_SIGNING_SECRET).toUtf8();

    service.onReset([state] {
        std::lock_guard lock(state->mutex);
        state->offer = Offer();
    });

    service.route("GET", "/api/v1/update/check",
                  [state](const httplib::Request& request, httplib::Response& response) {
                      if (const QString problem = signatureProblem(request, *state); !problem.isEmpty()) {
                          DevService::replyJson(response, {{"code", 401}, {"message", problem}}, 401);
                          return;
                      }
                      Offer offer;
                      {
                          std::lock_guard lock(state->mutex);
                          // Works on a copy, so the lock isn't held while the reply is built and
                          // the change to hasUpdate below stays within this request.
                          offer = state->offer;
                      }
                      // Only a build older than the package's is offered it, as by a real
                      // update service: a build that has installed it is not offered it again.
                      bool ok = false;
                      const qint64 build =
                          QByteArray::fromStdString(request.get_param_value("build_number")).toLongLong(&ok);
                      // With build 2 on offer, a client at build 1 gets it and one at build 2
                      // doesn't. A missing or non-numeric build_number leaves ok false and gets no
                      // update. The details are then left out of the reply.
                      offer.hasUpdate = offer.hasUpdate && ok && build < offer.buildNumber;
                      QJsonObject data{{"has_update", offer.hasUpdate}};
                      if (offer.hasUpdate) {
                          data.insert("latest_version", offer.version);
                          data.insert("build_number", offer.buildNumber);
                          data.insert("release_notes", offer.releaseNotes);
                          data.insert("download_url", offer.downloadPath);
                          data.insert("file_size", offer.fileSize);
                          data.insert("file_hash", offer.fileHash);
                          data.insert("is_mandatory", offer.mandatory);
                      }
                      DevService::replyJson(response, {{"code", 0}, {"message", "ok"}, {"data", data}});
                  });

    service.route("GET", kPackagePath, [state](const httplib::Request&, httplib::Response& response) {
        QString packagePath;
        {
            std::lock_guard lock(state->mutex);
            packagePath = state->offer.packagePath;
        }
        // Shared with the content provider, which the server calls after this handler has
        // returned. The open file also lets a running download go on when the offer is replaced.
        auto file = std::make_shared<QFile>(packagePath);
        if (packagePath.isEmpty() || !file->open(QIODevice::ReadOnly)) {
            DevService::replyJson(response, {{"code", 404}, {"message", "no package"}}, 404);
            return;
        }
        // Called repeatedly with the offset reached so far, and sends at most 64 KiB each time:
        // 150000 bytes go out as 65536, 65536 and 18928. The seek is needed because a range
        // request can start in the middle.
        response.set_content_provider(size_t(file->size()), "application/zip",
                                      [file](size_t offset, size_t length, httplib::DataSink& sink) {
                                          file->seek(qint64(offset));
                                          const QByteArray chunk =
                                              file->read(qint64(std::min<size_t>(length, 65536)));
                                          // Nothing could be read although bytes are still due,
                                          // for example because the file was shortened; returning
                                          // false ends the transfer.
                                          if (chunk.isEmpty())
                                              return false;
                                          sink.write(chunk.constData(), size_t(chunk.size()));
                                          return true;
                                      });
    });

    // Offers a package: {"package_path", "version", "build_number", "release_notes",
    // "is_mandatory", "file_hash" (default: the file's SHA-256), "file_size" (default: the
    // file's size), "download_url" (default: the path the package is served at)}; an empty
    // body or "has_update": false withdraws the offer.
    service.controlRoute(
        "POST", "update", [state](const httplib::Request& request, httplib::Response& response) {
            const QJsonObject input =
                QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
            Offer offer;
            // Without a boolean "has_update", the presence of "package_path" decides. An
            // unreadable body therefore acts like an empty one and withdraws the offer.
            offer.hasUpdate = input.value("has_update").toBool(input.contains("package_path"));
            if (offer.hasUpdate) {
                offer.packagePath = input.value("package_path").toString();
                QFile file(offer.packagePath);
                // Returns before the shared offer is touched, so an earlier offer stays in force.
                // "has_update": true without a path also ends here.
                if (!file.open(QIODevice::ReadOnly)) {
                    DevService::replyJson(response, {{"error", "cannot read package_path"}}, 400);
                    return;
                }
                offer.fileSize = input.value("file_size").toInteger(file.size());
                // A given hash is taken without comparing it to the file, so a test can offer a
                // package whose hash doesn't match.
                if (input.contains("file_hash")) {
                    offer.fileHash = input.value("file_hash").toString();
                } else {
                    QCryptographicHash hash(QCryptographicHash::Sha256);
                    hash.addData(&file);
                    offer.fileHash = QString::fromLatin1(hash.result().toHex());
                }
                offer.version = input.value("version").toString(QStringLiteral("1.1.0"));
                offer.buildNumber = input.value("build_number").toInteger(2);
                offer.releaseNotes = input.value("release_notes").toString(QStringLiteral("问题修复与改进"));
                offer.mandatory = input.value("is_mandatory").toBool(false);
                offer.downloadPath = input.value("download_url").toString(QString::fromLatin1(kPackagePath));
            }
            {
                // The new offer replaces the old one whole, and only after the file has been
                // hashed, so requests aren't held up meanwhile and don't see a half-filled offer.
                std::lock_guard lock(state->mutex);
                state->offer = offer;
            }
            // Reports the hash and size now in force, so the caller needn't compute them; after a
            // withdrawal they are empty and 0.
            DevService::replyJson(
                response, {{"ok", true}, {"file_hash", offer.fileHash}, {"file_size", offer.fileSize}});
        });
}

} // namespace devservice
