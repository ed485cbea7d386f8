#pragma once

#include <QString>

namespace kavoro {

// The update sheet's own state: what it is doing with the offered update.
struct UpdatePromptState {
    bool isDownloading = false;
    bool isInstalling = false;
    // The installation step last reported.
    QString installStep;
    // Fraction of the package received, 0 to 1.
    double downloadProgress = 0;
};

// What the update sheet shows for its state and the offered update.
class UpdatePromptContent {
public:
    enum class Footer { idle, downloading, installing };

    // Installing wins over downloading, which wins over idle.
    static Footer footer(const UpdatePromptState& state);
    // "稍后提醒" (and Escape) close the sheet only while nothing runs and the update may wait.
    static bool canClose(const UpdatePromptState& state, bool isMandatory);

    static QString buildNumberText(qint64 buildNumber);
    // The package size as file sizes are written (decimal units).
    static QString sizeText(qint64 bytes);
    // The whole percent of the fraction, truncated toward zero.
    static int percent(double fraction);
    static QString progressText(double fraction);
    // The step, or what follows the installation while no step has been reported.
    static QString installStepText(const QString& installStep);
};

} // namespace kavoro
