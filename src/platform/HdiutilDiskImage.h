#pragma once

#include "platform/DiskImage.h"

#include <QString>

namespace kavoro {

// The macOS disk image: attached and detached by hdiutil, whose property-list reply names the
// mount point.
class HdiutilDiskImage : public DiskImage {
public:
    explicit HdiutilDiskImage(QString toolPath = QStringLiteral("/usr/bin/hdiutil"));

    QString attach(const QString& imagePath) override;
    void detach(const QString& mountPoint) override;
    void forceDetach(const QString& mountPoint) noexcept override;

    // The mount point in hdiutil's attach reply: the first "system-entities" entry with a text
    // "mount-point". Fails with extractFailed when there is none, or with a DescribedError when
    // the reply is no property list.
    static QString mountPointFromReply(const QByteArray& plist);

private:
    QString m_toolPath;
};

} // namespace kavoro
