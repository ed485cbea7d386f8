#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace kavoro {

// A purchasable token package, as the service lists it; JSON keys are the field names.
struct TokenPackage {
    QString id;
    QString name;
    qint64 tokenCount = 0;
    double price = 0; // in units of `currency` (yuan for "CNY")
    QString currency;
    std::optional<double> discount; // fraction saved: 0.2 is 20 %
    bool isPopular = false;
    QString packageDescription;

    bool operator==(const TokenPackage&) const = default;

    // Every key but "discount" is required with its JSON type; "discount" may be absent or null.
    static TokenPackage fromJson(const QJsonValue& value);
    // "discount" is written only when present.
    QJsonValue toJson() const;

    // The token count grouped by thousands with "," in the current locale.
    QString formattedTokenCount() const;

    // Stands in for the service's list when it cannot be loaded.
    static const QList<TokenPackage>& mockPackages();
};

} // namespace kavoro
