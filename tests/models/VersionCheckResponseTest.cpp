/*
 * Checks how an update reply is decoded, encoded again and turned into an offer, and which texts
 * UpdateError carries. Replies start as raw JSON and pass through decoded(), so parsing and field
 * checks are exercised together. An offer comes from versionInfo(), which yields nothing unless
 * the reply holds all it needs.
 */
#include "models/VersionCheckResponse.h"
#include "services/UpdateError.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace kavoro {
namespace {

VersionCheckResponse decoded(const QByteArray& json) {
    return VersionCheckResponse::fromJson(json::parse(json));
}

TEST(VersionCheckResponseTest, EncodesOnlyThePresentKeys) {
    // The null version counts as absent: encoding leaves the key out instead of writing null.
    const auto minimal = decoded(R"({"has_update":false,"latest_version":null})");
    EXPECT_EQ(minimal.toJson(), (QJsonObject{{"has_update", false}}));

    const QByteArray full = R"({"has_update":true,"message":"m","latest_version":"2.0","build_number":20,
        "release_notes":"n","download_url":"/d.zip","file_size":5,"file_hash":"ab","is_mandatory":true})";
    const auto response = decoded(full);
    EXPECT_EQ(response.toJson(), json::parse(full).toObject());
    // Goes through text once more, so a value that changes when written and parsed again would
    // show up here.
    EXPECT_EQ(decoded(QJsonDocument(response.toJson()).toJson()).toJson(), response.toJson());
}

TEST(VersionCheckResponseTest, WrongTypesFailTheWholeReply) {
    // One bad field is enough: text for the flag, no flag at all, a fractional file size, or 0
    // where a boolean belongs.
    for (const QByteArray& body :
         {QByteArray(R"({"has_update":"yes"})"), QByteArray(R"({"message":"no flag"})"),
          QByteArray(R"({"has_update":true,"file_size":1.5})"),
          QByteArray(R"({"has_update":true,"is_mandatory":0})")}) {
        SCOPED_TRACE(body.toStdString());
        EXPECT_THROW(decoded(body), json::DecodeError);
    }
}

TEST(VersionCheckResponseTest, TheOfferNeedsTheFlagTheVersionAndTheBuild) {
    EXPECT_FALSE(decoded(R"({"has_update":false,"latest_version":"2","build_number":2})").versionInfo());
    EXPECT_FALSE(decoded(R"({"has_update":true,"build_number":2})").versionInfo());
    EXPECT_FALSE(decoded(R"({"has_update":true,"latest_version":"2"})").versionInfo());
    // The build number is 2^53 - 1, near the limit up to which a double holds every integer
    // exactly, and the file size exceeds a signed 32-bit integer. Narrower storage would alter
    // either one.
    const auto offer = decoded(R"({"has_update":true,"latest_version":"2","build_number":9007199254740991,
        "file_size":3000000000})")
                           .versionInfo();
    // Asserted because the next lines dereference the offer.
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->buildNumber, 9007199254740991);
    EXPECT_EQ(offer->fileSize, 3000000000);
}

TEST(UpdateErrorTest, DisplayTextsAndCaseNames) {
    const struct {
        UpdateError error;
        const char* text;
        const char* name;
    } cases[] = {
        {UpdateError::hashMismatch(), "更新包哈希验证失败，文件可能已损坏", "hashMismatch"},
        {UpdateError::extractFailed(), "解压更新包失败", "extractFailed"},
        {UpdateError::noAppFound(), "更新包中未找到应用程序", "noAppFound"},
        {UpdateError::signatureInvalid(), "新版本代码签名验证失败，更新已取消", "signatureInvalid"},
        {UpdateError::fileNotFound(), "更新文件不存在", "fileNotFound"},
        {UpdateError::fileReadError(), "读取更新文件失败", "fileReadError"},
        {UpdateError::wrongBuild(), "更新包不是所提供的新版本，更新已取消", "wrongBuild"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.displayText(), QString::fromUtf8(c.text));
        EXPECT_EQ(c.error.caseName(), QString::fromUtf8(c.name));
        // Compares the characters rather than the pointers, so what() has to deliver the same
        // UTF-8 bytes as the display text.
        EXPECT_STREQ(c.error.what(), c.text);
    }
    EXPECT_EQ(UpdateError::hashMismatch(), UpdateError::hashMismatch());
    EXPECT_FALSE(UpdateError::hashMismatch() == UpdateError::extractFailed());
}

} // namespace
} // namespace kavoro
