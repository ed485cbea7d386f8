#include "platform/UserDefaults.h"

#include <QSettings>

namespace kavoro {

QSettings& UserDefaults::standard() {
    static QSettings* settings = new QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                               QStringLiteral("Kavoro"), QStringLiteral("Kavoro"));
    return *settings;
}

} // namespace kavoro
