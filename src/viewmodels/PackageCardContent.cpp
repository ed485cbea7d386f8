/*
 * Turns a token package into the display strings of the purchase tab. The functions keep no state
 * and build on one another: the confirm title, the alert and the screen reader text reuse the
 * price, and the last also reuses the token line, unit price and discount. Package names and
 * descriptions pass through DisplayText first.
 */
#include "viewmodels/PackageCardContent.h"

#include "utilities/DisplayText.h"
#include "utilities/FixedPointText.h"

#include <QStringList>

#include <cmath>

namespace kavoro {

QString PackageCardContent::priceText(double yuan) {
    return QStringLiteral("¥") + fixedPointText(yuan, 2);
}

QString PackageCardContent::pricePerThousandText(const TokenPackage& package) {
    // Zero and negative counts leave here, before the division below.
    if (package.tokenCount <= 0)
        return QStringLiteral("¥--/千Token");
    // For 39.9 yuan and 500,000 tokens this is 39.9 / 500000 * 1000 = 0.0798, shown as ¥0.08.
    return QStringLiteral("¥") + fixedPointText(package.price / double(package.tokenCount) * 1000.0, 2) +
           QStringLiteral("/千Token");
}

std::optional<QString> PackageCardContent::discountText(const TokenPackage& package) {
    if (!package.discount)
        return std::nullopt;
    // Cut toward zero, not rounded: a discount of 0.155 gives 15.5 and is shown as 15%.
    const double percent = std::trunc(*package.discount * 100.0);
    // Only values a 64-bit integer can hold convert without undefined behaviour.
    if (!std::isfinite(percent) || percent < -9.2233720368547758e18 || percent >= 9.2233720368547758e18)
        return std::nullopt;
    return QStringLiteral("节省 %1%").arg(static_cast<qint64>(percent));
}

QString PackageCardContent::tokenLine(const TokenPackage& package) {
    return package.formattedTokenCount() + QStringLiteral(" Token");
}

QString PackageCardContent::confirmTitle(const TokenPackage& package) {
    return QStringLiteral("确认购买 ") + DisplayText::line(package.name) + QStringLiteral(" - ") +
           priceText(package.price);
}

QString PackageCardContent::alertMessage(const TokenPackage& package) {
    return QStringLiteral("购买 ") + DisplayText::line(package.name) + QStringLiteral("（") +
           package.formattedTokenCount() + QStringLiteral(" Token），价格 ") + priceText(package.price) +
           QStringLiteral("\n将生成微信支付二维码");
}

QString PackageCardContent::accessibleText(const TokenPackage& package) {
    QStringList parts{DisplayText::line(package.name), tokenLine(package), priceText(package.price),
                      pricePerThousandText(package)};
    // Badge and discount add nothing when absent, so the joined text has no empty entries for
    // them.
    if (package.isPopular)
        parts << QStringLiteral("热门");
    if (const auto discount = discountText(package))
        parts << *discount;
    parts << DisplayText::paragraph(package.packageDescription);
    return parts.join(QStringLiteral("，"));
}

} // namespace kavoro
