#pragma once

#include <QString>
#include <QUuid>

namespace kavoro {

// An update offered by the update service. Not persisted; each value gets a fresh id.
struct AppVersionInfo {
    QUuid id = QUuid::createUuid();
    QString version;
    qint64 buildNumber = 0;
    QString releaseNotes;
    QString downloadURL;
    qint64 fileSize = 0; // bytes
    QString fileHash;    // expected SHA-256 of the package in hexadecimal, possibly empty
    bool isMandatory = false;
};

} // namespace kavoro
