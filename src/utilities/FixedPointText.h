#pragma once

#include <QString>

namespace kavoro {

// `value` with exactly `decimals` digits after a "." in any locale, rounded as printf's "%.Nf"
// rounds the exact binary value (ties to even): 3.25 gives "3.2", 1.95 gives "1.9". Qt's own
// formatting rounds such ties away from zero, and printf follows the process locale.
QString fixedPointText(double value, int decimals);

} // namespace kavoro
