/*
 * Derives the update dialog's footer, close permission and texts from the values passed in, and
 * keeps no state.
 */
#include "viewmodels/UpdatePromptContent.h"

#include <QLocale>

#include <cmath>

namespace kavoro {

UpdatePromptContent::Footer UpdatePromptContent::footer(const UpdatePromptState& state) {
    // Installing is tested first, so it wins if both flags are set.
    if (state.isInstalling)
        return Footer::installing;
    if (state.isDownloading)
        return Footer::downloading;
    return Footer::idle;
}

bool UpdatePromptContent::canClose(const UpdatePromptState& state, bool isMandatory) {
    return !state.isDownloading && !state.isInstalling && !isMandatory;
}

QString UpdatePromptContent::buildNumberText(qint64 buildNumber) {
    return QStringLiteral("构建号: ") + QString::number(buildNumber);
}

QString UpdatePromptContent::sizeText(qint64 bytes) {
    // SI units count in thousands: 1,500,000 bytes read as 1.5 MB, with the default locale's
    // decimal sign.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

int UpdatePromptContent::percent(double fraction) {
    // Converting NaN or infinity to int is undefined, so such a fraction counts as 0.
    if (!std::isfinite(fraction))
        return 0;
    // Truncation never rounds up: 0.999 shows as 99, not 100.
    return int(std::trunc(fraction * 100));
}

QString UpdatePromptContent::progressText(double fraction) {
    return QStringLiteral("下载中... %1%").arg(percent(fraction));
}

QString UpdatePromptContent::installStepText(const QString& installStep) {
    return installStep.isEmpty() ? QStringLiteral("安装完成后应用将自动重启") : installStep;
}

} // namespace kavoro
