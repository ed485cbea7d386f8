#pragma once

#include "models/TokenPackage.h"

#include <QString>

#include <optional>

namespace kavoro {

// The texts of the purchase tab that follow from a package: its card, the confirm button
// and the confirmation alert.
class PackageCardContent {
public:
    // "¥%.2f": 39.9 gives "¥39.90".
    static QString priceText(double yuan);
    // Price per thousand tokens, "¥%.2f/千Token"; a package without tokens has none to
    // price and shows "¥--/千Token".
    static QString pricePerThousandText(const TokenPackage& package);
    // "节省 " + the truncated percentage + "%" when there is a discount; nothing when there
    // is none or it is no finite percentage that fits a 64-bit integer.
    static std::optional<QString> discountText(const TokenPackage& package);
    // "500,000 Token".
    static QString tokenLine(const TokenPackage& package);
    // "确认购买 标准版 - ¥39.90".
    static QString confirmTitle(const TokenPackage& package);
    // The alert's two lines: "购买 标准版（500,000 Token），价格 ¥39.90" and "将生成微信支付二维码".
    static QString alertMessage(const TokenPackage& package);
    // What a screen reader reads for the card: name, tokens, price, badge, discount, description.
    static QString accessibleText(const TokenPackage& package);
};

} // namespace kavoro
