#include "models/TokenCountFormat.h"

namespace kavoro {

QString formatTokenCount(qint64 count) {
    // QString::asprintf formats numbers in the C locale, as printf would there.
    if (count >= 1'000'000)
        return QString::asprintf("%.1fM", double(count) / 1'000'000.0);
    if (count >= 1'000)
        return QString::asprintf("%.1fK", double(count) / 1'000.0);
    return QString::number(count);
}

} // namespace kavoro
