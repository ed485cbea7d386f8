/*
 * Checks the JSON helpers that turn text into typed values and report bad input by throwing
 * DecodeError. parse() handles the text, and decode() then builds the type, here through the
 * fromJson() of a small sample struct. The last test covers the stricter parser, which also
 * refuses an object that names a key twice.
 */
#include "utilities/Json.h"

#include <gtest/gtest.h>

using namespace kavoro;

namespace {

struct Pair {
    QString name;
    std::optional<qint64> size;
    static Pair fromJson(const QJsonValue& v) {
        const QJsonObject o = json::asObject(v);
        return {json::required<QString>(o, "name"), json::optional<qint64>(o, "size")};
    }
};

} // namespace

TEST(Json, RequiredOptionalAndWrongTypes) {
    struct Case {
        const char* json;
        bool ok;
        const char* name;
        std::optional<qint64> size;
    };
    // A null optional field counts as absent, while a null required one is an error. The number
    // 3.0 passes as the integer 3, but 3.5 is refused rather than rounded.
    const Case cases[] = {
        {R"({"name":"a","size":3})", true, "a", 3},
        {R"({"name":"a"})", true, "a", std::nullopt},
        {R"({"name":"a","size":null})", true, "a", std::nullopt},
        {R"({"name":"a","size":3.0})", true, "a", 3},
        {R"({"name":"a","size":3.5})", false, "", {}},
        {R"({"name":"a","size":"3"})", false, "", {}},
        {R"({"size":3})", false, "", {}},
        {R"({"name":null})", false, "", {}},
        {R"({"name":7})", false, "", {}},
        {R"(["name"])", false, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            const Pair p = json::decode<Pair>(json::parse(c.json));
            // Reached only when nothing was thrown, so a bad case that decodes fails here; a good
            // case that throws fails in the handler.
            ASSERT_TRUE(c.ok);
            EXPECT_EQ(p.name, QString::fromUtf8(c.name));
            EXPECT_EQ(p.size, c.size);
        } catch (const json::DecodeError&) {
            EXPECT_FALSE(c.ok);
        }
    }
}

TEST(Json, OneBadElementRejectsTheList) {
    EXPECT_EQ(json::decode<QList<Pair>>(json::parse(R"([{"name":"a"},{"name":"b","size":2}])")).size(), 2);
    EXPECT_THROW(json::decode<QList<Pair>>(json::parse(R"([{"name":"a"},{"size":2}])")), json::DecodeError);
}

TEST(Json, ParseRejectsWhatIsNotADocument) {
    for (const char* bytes : {"", "  ", "{", "not json", "{\"a\":1} trailing"}) {
        SCOPED_TRACE(bytes);
        EXPECT_THROW(json::parse(bytes), json::DecodeError);
    }
}

// 2147483647 is the largest 32-bit int and one more must throw, not wrap. 2^40 needs the 64-bit
// type and is still exact as a double.
TEST(Json, IntegersMustFitTheirType) {
    EXPECT_EQ(json::decode<int>(QJsonValue(2147483647.0)), 2147483647);
    EXPECT_THROW(json::decode<int>(QJsonValue(2147483648.0)), json::DecodeError);
    EXPECT_EQ(json::decode<qint64>(QJsonValue(qint64(1) << 40)), qint64(1) << 40);
}

TEST(Json, UniqueKeysRefuseAKeyNamedTwiceInOneObject) {
    const struct {
        const char* json;
        bool unique;
    } cases[] = {
        {R"({"a":1,"b":2})", true},
        {R"({"a":1,"a":2})", false},
        {R"({"a":1, "b":{"a":2}, "c":[{"a":3},{"a":4}]})", true},
        {R"({"b":{"x":1,"y":{"z":1},"x":2}})", false},
        {R"([{"a":1},{"a":1,"a":1}])", false},
        {R"({"a":"a","b":"a","c":["a","a"]})", true},
        {R"({"a":1,"\u0061":2})", false},
        {R"({"a\"b":1,"a\\b":2,"a/b":3,"a\/b":4})", false},
        {R"({"a\"b":1,"a\\b":2,"a/b":3})", true},
        {R"({"é":1,"\u00e9":2})", false},
        {R"({"":1,"x":{"":2},"y":"}","":3})", false},
        {R"({"{":"\"","[":"]",",":{"\"":","}})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // The plain parser accepts every case, so a refusal below can only come from the repeated
        // key.
        EXPECT_NO_THROW(json::parse(c.json));
        if (c.unique)
            EXPECT_EQ(json::parseWithUniqueKeys(c.json), json::parse(c.json));
        else
            EXPECT_THROW(json::parseWithUniqueKeys(c.json), json::DecodeError);
    }
    EXPECT_THROW(json::parseWithUniqueKeys("{\"a\":"), json::DecodeError);
}
