/*
 * Checks the XML property list parser from three sides: the Qt type and value each element turns
 * into, the documents it must refuse, and the nesting depth it accepts. The parser returns an
 * optional, so a refusal shows as an empty result and not as an exception. The depth test builds
 * its input in a loop and then unwraps the result by the same number of steps.
 */
#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <QDateTime>

using kavoro::PropertyList;

namespace {

// Adds the XML declaration, DOCTYPE and plist element around body, which is taken as markup and
// not escaped.
QByteArray plist(const char* body) {
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">)") +
           body + "</plist>";
}

TEST(PropertyList, ReadsEveryValueType) {
    const auto value = PropertyList::parse(plist(R"(<dict>
  <key>name</key><string>Kavoro &amp; 中文</string>
  <key>build</key><integer>42</integer>
  <key>ratio</key><real>0.5</real>
  <key>yes</key><true/>
  <key>no</key><false/>
  <key>when</key><date>2024-01-02T03:04:05Z</date>
  <key>blob</key><data>aGVsbG8=</data>
  <key>empty</key><string></string>
  <key>list</key><array><string>a</string><dict><key>k</key><integer>-1</integer></dict></array>
</dict>)"));
    // Asserted and not merely expected, because the next line dereferences the optional.
    ASSERT_TRUE(value.has_value());
    const QVariantMap map = value->toMap();
    EXPECT_EQ(map.value("name").toString(), QStringLiteral("Kavoro & 中文"));
    // The type is checked apart from the value, since QVariant converts freely: a string "42"
    // would pass the toLongLong() check as well.
    EXPECT_EQ(map.value("build").typeId(), QMetaType::LongLong);
    EXPECT_EQ(map.value("build").toLongLong(), 42);
    EXPECT_DOUBLE_EQ(map.value("ratio").toDouble(), 0.5);
    EXPECT_EQ(map.value("yes").typeId(), QMetaType::Bool);
    EXPECT_TRUE(map.value("yes").toBool());
    EXPECT_FALSE(map.value("no").toBool());
    // The trailing Z of the date means UTC, so the expected time is built in UTC and the result
    // does not depend on the machine's time zone.
    EXPECT_EQ(map.value("when").toDateTime(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(map.value("blob").toByteArray(), QByteArray("hello"));
    // An empty string element must give an empty QString and not an invalid variant; toString()
    // would return an empty string for both, so the type is compared.
    EXPECT_EQ(map.value("empty").typeId(), QMetaType::QString);
    const QVariantList list = map.value("list").toList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].toString(), QStringLiteral("a"));
    EXPECT_EQ(list[1].toMap().value("k").toLongLong(), -1);
}

TEST(PropertyList, RejectsMalformedDocuments) {
    // Each entry breaks one rule. For "unclosed", chopped(8) removes exactly the 8 characters of
    // the closing plist tag, so the text ends with both the dict and the plist element open. "12x"
    // shows that a number followed by other characters is refused and not cut down to 12.
    const struct {
        const char* name;
        QByteArray xml;
    } cases[] = {
        {"not xml", "hello"},
        {"no plist root", "<dict><key>a</key><string>b</string></dict>"},
        {"unclosed", plist("<dict><key>a</key><string>b</string>").chopped(8)},
        {"value without key", plist("<dict><string>b</string></dict>")},
        {"key without value", plist("<dict><key>a</key></dict>")},
        {"bad integer", plist("<integer>12x</integer>")},
        {"bad date", plist("<date>yesterday</date>")},
        {"unknown element", plist("<color>red</color>")},
        {"two top-level objects", plist("<string>a</string><string>b</string>")},
        {"empty plist", plist("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(PropertyList::parse(c.xml).has_value());
    }
}

} // namespace

// Measures the limit from both sides: maxDepth containers must parse and one more must not. The
// 50,000-deep inputs must come back as an ordinary refusal, without overflowing the stack.
TEST(PropertyList, NestingIsBoundedSoNoFileExhaustsTheStack) {
    struct Case {
        const char* name;
        int depth; // containers around the innermost string
        const char* open;
        const char* close;
        bool parses;
    };
    // The opening text for dictionaries includes a key, as a dictionary's value needs one; each
    // repetition therefore adds exactly one level.
    const Case cases[] = {
        {"arrays at the limit", PropertyList::maxDepth, "<array>", "</array>", true},
        {"arrays one past the limit", PropertyList::maxDepth + 1, "<array>", "</array>", false},
        {"50,000 arrays", 50000, "<array>", "</array>", false},
        {"dictionaries at the limit", PropertyList::maxDepth, "<dict><key>k</key>", "</dict>", true},
        {"50,000 dictionaries", 50000, "<dict><key>k</key>", "</dict>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For depth 2 with arrays this builds plist, array, array, string and the matching closing
        // tags. There is no declaration, DOCTYPE or version here, and the cases at the limit must
        // parse all the same.
        QByteArray xml = "<plist>";
        for (int i = 0; i < c.depth; ++i)
            xml += c.open;
        xml += "<string>x</string>";
        for (int i = 0; i < c.depth; ++i)
            xml += c.close;
        xml += "</plist>";
        const auto value = PropertyList::parse(xml);
        ASSERT_EQ(value.has_value(), c.parses);
        if (!value)
            continue;
        // Goes down one container per step, so the string is reached only if the result has
        // exactly depth levels. value(0) and value("k") give an invalid variant when nothing is
        // there, so a result that is too shallow fails the comparison below without reading out of
        // range.
        QVariant inner = *value;
        for (int i = 0; i < c.depth; ++i)
            inner = inner.typeId() == QMetaType::QVariantList ? inner.toList().value(0)
                                                              : inner.toMap().value(QStringLiteral("k"));
        EXPECT_EQ(inner.toString(), QStringLiteral("x"));
    }
}
