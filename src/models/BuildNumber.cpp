/*
 * Turns a bundle's version value into a positive number, or nothing when the value is not text of
 * the strict form.
 */
#include "models/BuildNumber.h"

#include <QString>

namespace kavoro {

std::optional<qint64> BuildNumber::fromBundleVersion(const QVariant& value) {
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    qsizetype digitsFrom = 0;
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')))
        digitsFrom = 1;
    // Refuses both empty text and a lone sign.
    if (text.size() == digitsFrom)
        return std::nullopt;
    // Checked by hand because toLongLong would also accept surrounding whitespace.
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 number = text.toLongLong(&ok, 10);
    // "+42" gives 42, while "-5" and "0" parse but are refused here, as is a number too large for
    // qint64.
    if (!ok || number <= 0)
        return std::nullopt;
    return number;
}

} // namespace kavoro
