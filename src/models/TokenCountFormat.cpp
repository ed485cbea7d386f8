/*
 * Shortens a token count by the largest unit it reaches: 1,500 gives "1.5K" and 2,000,000 gives
 * "2.0M".
 */
#include "models/TokenCountFormat.h"

#include "utilities/FixedPointText.h"

namespace kavoro {

QString formatTokenCount(qint64 count) {
    if (count >= 1'000'000)
        return fixedPointText(double(count) / 1'000'000.0, 1) + QLatin1Char('M');
    if (count >= 1'000)
        return fixedPointText(double(count) / 1'000.0, 1) + QLatin1Char('K');
    return QString::number(count);
}

} // namespace kavoro
