/*
 * Fixes the exact text and JSON forms of token counts, packages, transactions and fixed-point
 * numbers. Most of the tests are tables of inputs and expected strings, chosen at rounding ties,
 * unit borders and the ends of the qint64 range. Formatting that must not follow the user's locale
 * runs under a LocaleScope, which changes the process-wide default and puts it back at the end of
 * the block. Package decoding goes from text through json::parse to json::decode, and bad input is
 * expected to end in json::DecodeError.
 */
#include "models/TokenBalance.h"
#include "models/TokenCountFormat.h"
#include "models/TokenPackage.h"
#include "models/TokenTransaction.h"
#include "models/TransactionType.h"
#include "utilities/FixedPointText.h"
#include "utilities/Json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

using namespace kavoro;

namespace {

// Sets the default locale for one test and restores the previous one.
class LocaleScope {
public:
    // The member initializer runs before the body, so m_previous holds the default from before
    // setDefault replaces it.
    explicit LocaleScope(const QLocale& locale) : m_previous(QLocale()) { QLocale::setDefault(locale); }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT, so
    // later tests do not inherit the locale.
    ~LocaleScope() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

// Exceptions pass straight through, which lets EXPECT_THROW wrap this single call.
TokenPackage decodePackage(const char* text) {
    return json::decode<TokenPackage>(json::parse(QByteArray(text)));
}

} // namespace

TEST(TokenCountFormatTest, AbbreviatesByTheIntegerCount) {
    // Counts below 1000, negative ones included, are printed whole; from 1000 they get one decimal
    // and K, from 1000000 one decimal and M. The unit is picked from the integer before rounding:
    // 999950 is still below a million, so it is divided by 1000 and 999.95 rounds to "1000.0K"
    // instead of moving on to "1.0M".
    const struct {
        qint64 count;
        const char* text;
    } cases[] = {
        {999, "999"},
        {1000, "1.0K"},
        {1050, "1.1K"},
        {1950, "1.9K"}, // the double nearest to 1.95 lies below it
        {256800, "256.8K"},
        {999950, "1000.0K"},
        {999999, "1000.0K"},
        {1000000, "1.0M"},
        {10000000, "10.0M"},
        {12345678, "12.3M"},
        // Exact ties round to even, as printf does.
        {1250000, "1.2M"},
        {3250000, "3.2M"},
        {1750000, "1.8M"},
        {1250, "1.2K"},
        {2500, "2.5K"},
        {1350, "1.4K"}, // the double nearest to 1.35 lies above it
        {0, "0"},
        {-5000, "-5000"},
        {std::numeric_limits<qint64>::min(), "-9223372036854775808"},
        {std::numeric_limits<qint64>::max(), "9223372036854.8M"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(formatTokenCount(c.count), QString::fromLatin1(c.text));
    }
}

// German writes a decimal comma, so a formatter that followed the default locale would give
// "256,8K" here.
TEST(TokenCountFormatTest, UsesAPointInEveryLocale) {
    const LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(formatTokenCount(256800), "256.8K");
    EXPECT_EQ(formatTokenCount(1500000), "1.5M");
}

TEST(TokenPackageTest, GroupsTokenCountsWithCommas) {
    const QList<QLocale> locales{QLocale(QLocale::English, QLocale::UnitedStates),
                                 QLocale(QLocale::German, QLocale::Germany),
                                 QLocale(QLocale::Chinese, QLocale::China), QLocale::c()};
    for (const QLocale& locale : locales) {
        SCOPED_TRACE(locale.name().toStdString());
        // Lives for one pass of the loop, so each locale is undone before the next is set.
        const LocaleScope scope(locale);
        QStringList texts;
        for (const TokenPackage& package : TokenPackage::mockPackages())
            texts << package.formattedTokenCount();
        EXPECT_EQ(texts, QStringList({"100,000", "500,000", "2,000,000", "10,000,000"}));
        // A copy, so changing its count leaves the shared built-in table as it was. At 999 there
        // is no group to separate and no comma appears.
        TokenPackage small = TokenPackage::mockPackages().first();
        small.tokenCount = 999;
        EXPECT_EQ(small.formattedTokenCount(), "999");
    }
}

TEST(TokenPackageTest, BuiltInTableHoldsTheFourPackages) {
    const QList<TokenPackage>& packages = TokenPackage::mockPackages();
    // Must stop the test on failure, since the lines below index entries 0 to 3 directly.
    ASSERT_EQ(packages.size(), 4);
    EXPECT_EQ(packages[0].id, "basic");
    EXPECT_EQ(packages[0].name, "基础版");
    // Doubles are compared exactly here, so the table has to hold the very value that the literal
    // 9.9 gives.
    EXPECT_EQ(packages[0].price, 9.9);
    EXPECT_FALSE(packages[0].discount.has_value());
    EXPECT_EQ(packages[1].id, "standard");
    EXPECT_TRUE(packages[1].isPopular);
    // Comparing an optional with a plain number is true only if it holds a value, so this also
    // proves the discount is present. Discounts are fractions: 0.2, not 20.
    EXPECT_EQ(packages[1].discount, 0.2);
    EXPECT_EQ(packages[1].packageDescription, "最受欢迎，性价比最高");
    EXPECT_EQ(packages[2].id, "pro");
    EXPECT_EQ(packages[2].tokenCount, 2000000);
    EXPECT_EQ(packages[2].discount, 0.35);
    EXPECT_EQ(packages[3].id, "enterprise");
    EXPECT_EQ(packages[3].price, 499.9);
    EXPECT_EQ(packages[3].discount, 0.5);
    for (const TokenPackage& p : packages) {
        EXPECT_EQ(p.currency, "CNY");
        // Checks both directions: standard is popular and no other package is.
        EXPECT_EQ(p.isPopular, p.id == "standard");
    }
}

TEST(TokenPackageTest, DecodesStrictlyWithAnOptionalDiscount) {
    // An absent discount and a null one both decode to an empty optional, while a missing
    // isPopular or a null name fails the whole object. Kinds are not converted: "1.5" is no price
    // and 5.5 is no token count, but the whole number 2 is accepted as a price. The discount
    // column is read only for rows that decode.
    const struct {
        const char* name;
        const char* json;
        bool decodes;
        std::optional<double> discount;
    } cases[] = {
        {"no discount",
         R"({"id":"a","name":"A","tokenCount":5,"price":1.5,"currency":"CNY","isPopular":false,"packageDescription":"d"})",
         true, std::nullopt},
        {"null discount",
         R"({"id":"a","name":"A","tokenCount":5,"price":1.5,"currency":"CNY","discount":null,"isPopular":false,"packageDescription":"d"})",
         true, std::nullopt},
        {"discount",
         R"({"id":"a","name":"A","tokenCount":5,"price":2,"currency":"CNY","discount":0.25,"isPopular":true,"packageDescription":"d"})",
         true, 0.25},
        {"no isPopular",
         R"({"id":"a","name":"A","tokenCount":5,"price":1.5,"currency":"CNY","packageDescription":"d"})",
         false, std::nullopt},
        {"discount as text",
         R"({"id":"a","name":"A","tokenCount":5,"price":1.5,"currency":"CNY","discount":"20%","isPopular":false,"packageDescription":"d"})",
         false, std::nullopt},
        {"fractional token count",
         R"({"id":"a","name":"A","tokenCount":5.5,"price":1.5,"currency":"CNY","isPopular":false,"packageDescription":"d"})",
         false, std::nullopt},
        {"price as text",
         R"({"id":"a","name":"A","tokenCount":5,"price":"1.5","currency":"CNY","isPopular":false,"packageDescription":"d"})",
         false, std::nullopt},
        {"null name",
         R"({"id":"a","name":null,"tokenCount":5,"price":1.5,"currency":"CNY","isPopular":false,"packageDescription":"d"})",
         false, std::nullopt},
        {"not an object", R"([1,2])", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.decodes) {
            const TokenPackage package = decodePackage(c.json);
            EXPECT_EQ(package.discount, c.discount);
        } else {
            EXPECT_THROW(decodePackage(c.json), json::DecodeError);
        }
    }
}

TEST(TokenPackageTest, EncodesTheDiscountOnlyWhenPresentAndDecodesBack) {
    // The built-in table covers both branches, since basic has no discount and the other three do.
    // Comparing whole packages after fromJson catches any compared field lost on the way.
    for (const TokenPackage& package : TokenPackage::mockPackages()) {
        SCOPED_TRACE(package.id.toStdString());
        const QJsonObject object = package.toJson().toObject();
        EXPECT_EQ(object.contains("discount"), package.discount.has_value());
        EXPECT_EQ(TokenPackage::fromJson(object), package);
    }
    // Lists decode through the same template; an empty description is a valid string and does not
    // count as absent.
    const QList<TokenPackage> list = json::decode<QList<TokenPackage>>(json::parse(
        R"([{"id":"a","name":"A","tokenCount":1,"price":1,"currency":"CNY","isPopular":false,"packageDescription":""}])"));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].id, "a");
}

TEST(TransactionTypeTest, RawValuesAreExact) {
    EXPECT_EQ(transactionTypeFromRaw("purchase"), TransactionType::purchase);
    EXPECT_EQ(transactionTypeFromRaw("consume"), TransactionType::consume);
    EXPECT_EQ(transactionTypeFromRaw("refund"), TransactionType::refund);
    EXPECT_EQ(transactionTypeFromRaw("bonus"), TransactionType::bonus);
    // Matching is exact: other letter case, a leading space or an empty string gives no type, with
    // no trimming or fallback.
    for (const char* raw : {"Purchase", "withdraw", "", " consume", "BONUS"}) {
        SCOPED_TRACE(raw);
        EXPECT_FALSE(transactionTypeFromRaw(QString::fromLatin1(raw)).has_value());
    }
    for (TransactionType type : {TransactionType::purchase, TransactionType::consume, TransactionType::refund,
                                 TransactionType::bonus})
        EXPECT_EQ(transactionTypeFromRaw(rawValue(type)), type);
}

TEST(TokenTransactionTest, SignComesFromTheKind) {
    // The kind alone picks the sign, minus for consume and plus for the rest, and the stored
    // amount gives only the magnitude: a refund of -200 reads "+200". The smallest qint64 is the
    // hard row, because its magnitude 9223372036854775808 is one above the largest qint64, so
    // plain negation in that type would overflow.
    const struct {
        TransactionType type;
        qint64 amount;
        const char* text;
    } cases[] = {
        {TransactionType::consume, 1500, "-1500"},
        {TransactionType::consume, -1500, "-1500"},
        {TransactionType::refund, -200, "+200"},
        {TransactionType::bonus, 0, "+0"},
        {TransactionType::purchase, 1234567, "+1234567"},
        {TransactionType::consume, std::numeric_limits<qint64>::min(), "-9223372036854775808"},
        {TransactionType::purchase, std::numeric_limits<qint64>::min(), "+9223372036854775808"},
        {TransactionType::purchase, std::numeric_limits<qint64>::max(), "+9223372036854775807"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Only the kind and the amount differ between rows; the other arguments stay the same.
        const TokenTransaction entry("t", c.type, c.amount, 0, std::nullopt, std::nullopt, "", QDateTime());
        EXPECT_EQ(entry.formattedAmount(), QString::fromLatin1(c.text));
    }
}

TEST(FixedPointTextTest, RoundsLikePrintfInEveryLocale) {
    const LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    // Rounding works on the binary value. 0.125 and 0.375 are stored exactly, so they are true
    // ties and go to the even digit, 0.12 and 0.38. 1.005 is stored slightly below its decimal
    // form and gives "1.00".
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {39.9, 2, "39.90"},
        {0.125, 2, "0.12"},
        {0.375, 2, "0.38"},
        {1.005, 2, "1.00"},
        {129.9, 2, "129.90"},
        {0, 2, "0.00"},
        {-2.5, 0, "-2"},
        {1e20, 1, "100000000000000000000.0"},
        {std::numeric_limits<double>::quiet_NaN(), 2, "nan"},
        {-std::numeric_limits<double>::infinity(), 2, "-inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fixedPointText(c.value, c.decimals), QString::fromLatin1(c.text));
        // The C library may spell NaN and infinity in more than one way, so only finite values are
        // compared with its output.
        if (std::isfinite(c.value)) {
            // Ample for the table: 1e20 with one decimal takes 23 characters and the terminator.
            char printed[512];
            std::snprintf(printed, sizeof printed, "%.*f", c.decimals, c.value);
            // The process locale may use another separator; the digits are what counts.
            EXPECT_EQ(fixedPointText(c.value, c.decimals), QString::fromLatin1(printed).replace(',', '.'));
        }
    }
}
