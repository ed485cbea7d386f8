/*
 * Runs the disk image tool as a child process for each call and waits for it without a time limit.
 * Attaching reads the mount point from the property list the tool prints. A tool that cannot start
 * raises a different error from one that refuses the image, so a caller can tell the two apart.
 * Nothing but the tool's path is kept between calls, so the caller has to hold on to the mount
 * point for detaching.
 */
#include "platform/HdiutilDiskImage.h"

#include "platform/DiskImageError.h"
#include "platform/PropertyList.h"
#include "utilities/DescribedError.h"

#include <QProcess>
#include <QVariantList>
#include <QVariantMap>

namespace kavoro {

namespace {

// The tool could not be started.
class DiskImageToolError : public DescribedError {
public:
    using DescribedError::DescribedError;
};

void startOrThrow(QProcess& process, const QString& tool, const QStringList& arguments) {
    process.start(tool, arguments);
    if (!process.waitForStarted(-1))
        throw DiskImageToolError(process.errorString());
}

} // namespace

HdiutilDiskImage::HdiutilDiskImage(QString toolPath) : m_toolPath(std::move(toolPath)) {}

QString HdiutilDiskImage::attach(const QString& imagePath) {
    QProcess process;
    startOrThrow(process, m_toolPath,
                 {QStringLiteral("attach"), imagePath, QStringLiteral("-nobrowse"),
                  QStringLiteral("-noverify"), QStringLiteral("-plist")});
    // With its input closed, a tool that asks a question reads end of file instead of waiting for
    // an answer for ever.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    const QByteArray reply = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw DiskImageError();
    return mountPointFromReply(reply);
}

// An image can bring several entries, for example a partition map without a mount point and then a
// volume with one; the volume's is returned. The entries are all checked to be dictionaries first,
// so a malformed one fails the reply even when it follows a good one.
QString HdiutilDiskImage::mountPointFromReply(const QByteArray& plist) {
    const auto root = PropertyList::parse(plist);
    if (!root)
        throw DiskImageToolError(QStringLiteral("挂载信息不是有效的属性列表"));
    if (root->typeId() != QMetaType::QVariantMap)
        throw DiskImageError();
    const QVariant entities = root->toMap().value(QStringLiteral("system-entities"));
    if (entities.typeId() != QMetaType::QVariantList)
        throw DiskImageError();
    const QVariantList list = entities.toList();
    for (const QVariant& entity : list) {
        if (entity.typeId() != QMetaType::QVariantMap)
            throw DiskImageError();
    }
    for (const QVariant& entity : list) {
        const QVariant mountPoint = entity.toMap().value(QStringLiteral("mount-point"));
        if (mountPoint.typeId() == QMetaType::QString)
            return mountPoint.toString();
    }
    throw DiskImageError();
}

// The exit code is not looked at, so a refused detach, for instance of a volume in use, returns
// normally.
void HdiutilDiskImage::detach(const QString& mountPoint) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    startOrThrow(process, m_toolPath, {QStringLiteral("detach"), mountPoint, QStringLiteral("-quiet")});
    process.waitForFinished(-1);
}

void HdiutilDiskImage::forceDetach(const QString& mountPoint) noexcept {
    try {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        // Started directly instead of through startOrThrow, since a tool that does not start is
        // simply passed over here.
        process.start(m_toolPath, {QStringLiteral("detach"), mountPoint, QStringLiteral("-quiet"),
                                   QStringLiteral("-force")});
        if (process.waitForStarted(-1))
            process.waitForFinished(-1);
    } catch (...) {
        // Forcing is the last resort after a failure that is reported anyway.
    }
}

} // namespace kavoro
