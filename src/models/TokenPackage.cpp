/*
 * Reads and writes purchasable token packages as JSON, formats their token count for display and
 * supplies a fixed list of four packages. Reading and writing use the same keys, and the discount
 * is the one value that may be missing on either side.
 */
#include "models/TokenPackage.h"

#include "utilities/Json.h"

#include <QJsonObject>
#include <QLocale>

namespace kavoro {

TokenPackage TokenPackage::fromJson(const QJsonValue& value) {
    const QJsonObject object = json::asObject(value);
    TokenPackage package;
    package.id = json::required<QString>(object, QStringLiteral("id"));
    package.name = json::required<QString>(object, QStringLiteral("name"));
    package.tokenCount = json::required<qint64>(object, QStringLiteral("tokenCount"));
    package.price = json::required<double>(object, QStringLiteral("price"));
    package.currency = json::required<QString>(object, QStringLiteral("currency"));
    package.discount = json::optional<double>(object, QStringLiteral("discount"));
    package.isPopular = json::required<bool>(object, QStringLiteral("isPopular"));
    package.packageDescription = json::required<QString>(object, QStringLiteral("packageDescription"));
    return package;
}

QJsonValue TokenPackage::toJson() const {
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("tokenCount"), tokenCount},
        {QStringLiteral("price"), price},
        {QStringLiteral("currency"), currency},
        {QStringLiteral("isPopular"), isPopular},
        {QStringLiteral("packageDescription"), packageDescription},
    };
    // Tests presence, not value, so a discount of 0 is still written.
    if (discount)
        object.insert(QStringLiteral("discount"), *discount);
    return object;
}

QString TokenPackage::formattedTokenCount() const {
    // A decimal number formatter groups in every locale, also in "C", which Qt leaves ungrouped.
    QLocale locale;
    // Clears only this one flag and keeps the locale's other number options; the change stays in
    // this local copy.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    QString text = locale.toString(tokenCount);
    // Plain ungrouped digits stand in should the locale give no text.
    if (text.isEmpty())
        return QString::number(tokenCount);
    // The locale groups first, then its separator is swapped for a comma: 1000000 becomes
    // "1.000.000" in a German locale and "1,000,000" here. Group sizes and digits remain those of
    // the locale.
    const QString separator = locale.groupSeparator();
    if (!separator.isEmpty() && separator != QLatin1String(","))
        text.replace(separator, QStringLiteral(","));
    return text;
}

const QList<TokenPackage>& TokenPackage::mockPackages() {
    // Each row fills the struct by position, so the values must follow the order in which the
    // fields are declared; a field added or moved there must be matched here. The list is built on
    // the first call and shared afterwards.
    static const QList<TokenPackage> packages{
        {QStringLiteral("basic"), QStringLiteral("基础版"), 100000, 9.9, QStringLiteral("CNY"), std::nullopt,
         false, QStringLiteral("适合轻度使用")},
        {QStringLiteral("standard"), QStringLiteral("标准版"), 500000, 39.9, QStringLiteral("CNY"), 0.2, true,
         QStringLiteral("最受欢迎，性价比最高")},
        {QStringLiteral("pro"), QStringLiteral("专业版"), 2000000, 129.9, QStringLiteral("CNY"), 0.35, false,
         QStringLiteral("适合重度使用和团队")},
        {QStringLiteral("enterprise"), QStringLiteral("企业版"), 10000000, 499.9, QStringLiteral("CNY"), 0.5,
         false, QStringLiteral("企业级用量，专属客服")},
    };
    return packages;
}

} // namespace kavoro
