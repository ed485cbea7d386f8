#pragma once

#include <QString>
#include <QtGlobal>

namespace kavoro {

// The compact form of a token count wherever one is shown: "%.1fM" from 1,000,000 up, "%.1fK"
// from 1,000 up, otherwise the plain integer (also for 0 and negative counts). The decimal
// separator is "." whatever the locale.
QString formatTokenCount(qint64 count);

} // namespace kavoro
