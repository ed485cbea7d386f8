/*
 * Checks the texts, colours and QR grid that the token page shows, calling the content helpers
 * directly with no service or view model. Most tests walk a table of inputs and expected results,
 * and SCOPED_TRACE names the row that failed. The tests are independent of each other except for
 * the process-wide default QLocale, which one of them changes and then sets to the system locale.
 */
#include "utilities/DisplayText.h"
#include "utilities/QRCodeMatrix.h"
#include "viewmodels/PackageCardContent.h"
#include "viewmodels/TokenProxyContent.h"
#include "viewmodels/TransactionRowContent.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kavoro;

namespace {

// Starts from a copy of the first built-in package, so the fields a test doesn't care about are
// filled in and the shared list stays unchanged.
TokenPackage package(qint64 tokens, double price, std::optional<double> discount = std::nullopt) {
    TokenPackage p = TokenPackage::mockPackages()[0];
    p.tokenCount = tokens;
    p.price = price;
    p.discount = discount;
    return p;
}

} // namespace

TEST(PackageCardContentTest, PricesAndPricesPerThousand) {
    // The unit price is price / tokens * 1000, rounded to two decimals: 9.9 / 100000 * 1000 =
    // 0.099 shows as 0.10, and 129.9 / 2000000 * 1000 = 0.06495 shows as 0.06. A count of zero or
    // below has no unit price and shows dashes, while a price of zero is a real price.
    const struct {
        qint64 tokens;
        double price;
        const char* priceText;
        const char* perThousand;
    } cases[] = {
        {100000, 9.9, "¥9.90", "¥0.10/千Token"},
        {500000, 39.9, "¥39.90", "¥0.08/千Token"},
        {2000000, 129.9, "¥129.90", "¥0.06/千Token"},
        {10000000, 499.9, "¥499.90", "¥0.05/千Token"},
        {1000, 0, "¥0.00", "¥0.00/千Token"},
        {0, 9.9, "¥9.90", "¥--/千Token"},
        {-5, 9.9, "¥9.90", "¥--/千Token"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.perThousand);
        const TokenPackage p = package(c.tokens, c.price);
        EXPECT_EQ(PackageCardContent::priceText(p.price), QString::fromUtf8(c.priceText));
        EXPECT_EQ(PackageCardContent::pricePerThousandText(p), QString::fromUtf8(c.perThousand));
    }
}

TEST(PackageCardContentTest, DiscountPercentageIsTruncated) {
    // The fraction times 100 is cut toward zero, not rounded. As a double, 0.29 * 100 is
    // 28.999999999999996, hence 28, and -0.015 gives -1.5, hence -1 and not -2. NaN, infinity and
    // values far beyond the integer range must give no text, because converting them to an integer
    // is undefined in C++.
    const struct {
        std::optional<double> discount;
        std::optional<const char*> text;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {0.0, "节省 0%"},
        {0.2, "节省 20%"},
        {0.35, "节省 35%"},
        {0.5, "节省 50%"},
        {0.29, "节省 28%"},
        {-0.015, "节省 -1%"},
        {1e300, std::nullopt},
        {-1e300, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.discount ? std::to_string(*c.discount) : "none");
        const auto text = PackageCardContent::discountText(package(1000, 1, c.discount));
        // A row without an expected text wants an empty optional, which is not the same as an
        // empty string.
        if (c.text)
            EXPECT_EQ(text, QString::fromUtf8(*c.text));
        else
            EXPECT_FALSE(text.has_value());
    }
}

TEST(PackageCardContentTest, ConfirmTextsUseTheGroupedCountAndPrice) {
    // The thousands separators follow the default locale, so it is pinned here; on a machine with
    // another locale "500,000" could come out differently.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QList<TokenPackage>& packages = TokenPackage::mockPackages();
    EXPECT_EQ(PackageCardContent::confirmTitle(packages[1]), "确认购买 标准版 - ¥39.90");
    EXPECT_EQ(PackageCardContent::confirmTitle(packages[2]), "确认购买 专业版 - ¥129.90");
    EXPECT_EQ(PackageCardContent::alertMessage(packages[1]),
              "购买 标准版（500,000 Token），价格 ¥39.90\n将生成微信支付二维码");
    EXPECT_EQ(PackageCardContent::tokenLine(packages[1]), "500,000 Token");
    EXPECT_EQ(PackageCardContent::accessibleText(packages[1]),
              "标准版，500,000 Token，¥39.90，¥0.08/千Token，热门，节省 20%，最受欢迎，性价比最高");
    // This package has no badge and no discount, and the text skips them together with their
    // separators instead of leaving gaps.
    EXPECT_EQ(PackageCardContent::accessibleText(packages[0]),
              "基础版，100,000 Token，¥9.90，¥0.10/千Token，适合轻度使用");
    // EXPECT_* carries on after a failure, so this line is still reached. An ASSERT_* above it
    // could return early and leave the US locale set for later tests in the same process.
    QLocale::setDefault(QLocale::system());
}

TEST(TransactionRowContentTest, RowsByKind) {
    const QDateTime at(QDate(2024, 3, 5), QTime(8, 30), Qt::UTC);
    // The sign comes from the kind and the digits from the size of the amount: a refund stored as
    // -200 shows +200, and a bonus of 0 shows +0. The dot colour tells the kinds apart, while the
    // amount is red for consumption and green for the rest.
    const struct {
        TransactionType type;
        qint64 amount;
        const char* label;
        NamedColor dot;
        const char* amountText;
        NamedColor amountColor;
    } cases[] = {
        {TransactionType::purchase, 500000, "购买", NamedColor::green, "+500000", NamedColor::green},
        {TransactionType::consume, -1500, "消耗", NamedColor::red, "-1500", NamedColor::red},
        {TransactionType::refund, -200, "退款", NamedColor::blue, "+200", NamedColor::green},
        {TransactionType::bonus, 0, "赠送", NamedColor::orange, "+0", NamedColor::green},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const TokenTransaction t("t", c.type, c.amount, 12345678, std::nullopt, std::nullopt, "说明", at);
        const TransactionRowContent row = TransactionRowContent::of(t, QTimeZone("Asia/Shanghai"));
        // 08:30 UTC is 16:30 in Shanghai, eight hours ahead, so this fails if the row ignores the
        // zone it is given.
        EXPECT_EQ(row.time, "2024-03-05 16:30");
        EXPECT_EQ(row.type, QString::fromUtf8(c.label));
        EXPECT_EQ(row.typeColor, c.dot);
        EXPECT_EQ(row.amount, QString::fromLatin1(c.amountText));
        EXPECT_EQ(row.amountColor, c.amountColor);
        EXPECT_EQ(row.balance, "12345678");
    }
    // The opposite case to the table's -1500: a consumption stored as a positive 5 must still read
    // -5.
    const TokenTransaction t("t", TransactionType::consume, 5, 7, std::nullopt, std::nullopt, "对话", at);
    EXPECT_EQ(TransactionRowContent::of(t, QTimeZone::utc()).accessibleText(),
              "时间 2024-03-05 08:30，类型 消耗，数量 -5，余额 7，说明 对话");
}

// Names and descriptions come from the account service: a hostile one is shown bounded.
TEST(TokenPageContentTest, ServiceTextsAreShownBounded) {
    const QString huge = QStringLiteral("长").repeated(1000000);
    const QDateTime at = QDateTime::fromString("2024-03-05T08:30:00Z", Qt::ISODate);
    const TokenTransaction t("t", TransactionType::consume, 5, 7, std::nullopt, huge, huge, at);
    const TransactionRowContent row = TransactionRowContent::of(t, QTimeZone::utc());
    // The size equals the limit exactly and the text ends in the ellipsis, so the ellipsis counts
    // toward the limit.
    EXPECT_EQ(row.description.size(), DisplayText::paragraphLimit);
    EXPECT_TRUE(row.description.endsWith(DisplayText::ellipsis));
    EXPECT_LT(row.accessibleText().size(), DisplayText::paragraphLimit + 100);

    TokenPackage p = package(1000, 1);
    p.name = huge;
    p.packageDescription = huge;
    for (const QString& text : {PackageCardContent::confirmTitle(p), PackageCardContent::alertMessage(p),
                                PackageCardContent::accessibleText(p)}) {
        // Leaves room for one shortened name, one shortened description and 100 more for the fixed
        // wording, counts and prices.
        EXPECT_LT(text.size(), DisplayText::lineLimit + DisplayText::paragraphLimit + 100);
        EXPECT_TRUE(text.contains(DisplayText::ellipsis));
    }
}

TEST(TokenProxyContentTest, KeyIsShortenedByCharacters) {
    const QString twenty = "sk-0123456789abcdefg";
    ASSERT_EQ(twenty.size(), 20);
    // Three emoji of two UTF-16 units each and two joiners make 8 units. A cut after 20 units
    // would fall inside the third family, whereas the expected result keeps 20 whole families, 160
    // units.
    const QString family = QString::fromUtf8("👨‍👩‍👧"); // one character of several code points
    const struct {
        const char* name;
        std::optional<QString> key;
        QString shown;
    } cases[] = {
        {"no key", std::nullopt, "请先登录..."},
        {"empty key", QString(), "..."},
        {"short key", "sk-1", "sk-1..."},
        {"exactly 20", twenty, twenty + "..."},
        {"21 characters", twenty + "Z", twenty + "..."},
        {"multi-byte", QString("密钥").repeated(15), QString("密钥").repeated(10) + "..."},
        {"clusters", family.repeated(21), family.repeated(20) + "..."},
    };
    // The dots are added even when nothing was cut. The copied text is the full key, and a missing
    // key gives a sign-in hint, without dots when copied. An empty key counts as present and
    // doesn't get the hint.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TokenProxyContent::shortenedKey(c.key), c.shown);
        EXPECT_EQ(TokenProxyContent::copiedKey(c.key), c.key.value_or("请先登录"));
    }
}

TEST(QRCodeMatrixTest, EncodesWithAQuietZone) {
    const auto matrix = QRCodeMatrix::encode("weixin://wxpay/bizpayurl?pr=abc", 2);
    ASSERT_TRUE(matrix);
    // QR sides run 21, 25, 29 and so on in steps of 4. Taking off the margin of 2 on both sides
    // and the smallest side of 21 must therefore leave a multiple of 4.
    EXPECT_EQ((matrix->size() - 4 - 21) % 4, 0) << "a QR version's side";
    for (int i = 0; i < matrix->size(); ++i) {
        EXPECT_FALSE(matrix->isDark(i, 0));
        EXPECT_FALSE(matrix->isDark(0, i));
        EXPECT_FALSE(matrix->isDark(i, matrix->size() - 1));
    }
    // The finder pattern's corner module.
    EXPECT_TRUE(matrix->isDark(2, 2));
    EXPECT_FALSE(QRCodeMatrix::encode(""));
}
