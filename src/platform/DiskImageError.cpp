/*
 * Keeps the display text as UTF-8 from construction on, so what() only returns a pointer.
 */
#include "platform/DiskImageError.h"

namespace kavoro {

DiskImageError::DiskImageError() : m_what(displayText().toStdString()) {}

QString DiskImageError::displayText() const {
    return QStringLiteral("安装镜像无法挂载");
}

} // namespace kavoro
