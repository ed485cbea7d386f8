#include "models/TokenTransaction.h"

namespace kavoro {

QString TokenTransaction::formattedAmount() const {
    // In unsigned arithmetic the magnitude of the smallest 64-bit amount exists too.
    const quint64 magnitude = amount < 0 ? quint64(0) - quint64(amount) : quint64(amount);
    const QChar sign = type == TransactionType::consume ? QLatin1Char('-') : QLatin1Char('+');
    return sign + QString::number(magnitude);
}

} // namespace kavoro
