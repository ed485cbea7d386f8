/*
 * Checks how Bundle reads Info.plist below its directory and how the bundle path is derived from
 * the executable's directory. The files are written into a temporary home first, because the
 * dictionary is read from disk.
 */
#include "platform/Bundle.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using kavoro::Bundle;

namespace {

TEST(Bundle, ReadsTheInformationDictionaryOfItsDirectory) {
    kavoro::test::TemporaryHome dir;
    dir.write("Kavoro.app/Contents/Info.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleShortVersionString</key><string>2.3.4</string>
<key>CFBundleVersion</key><string>17</string>
<key>CFBundleIdentifier</key><string>com.kavoro.app</string>
</dict></plist>)");
    const Bundle bundle(dir.filePath("Kavoro.app"));
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").toString(),
              QStringLiteral("2.3.4"));
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleVersion").toString(), QStringLiteral("17"));
    // An absent key gives an invalid QVariant, not an error.
    EXPECT_FALSE(bundle.objectForInfoDictionaryKey("Missing").isValid());
    // The path is derived from the bundle path; this test writes no Resources directory.
    EXPECT_EQ(bundle.resourcePath(), dir.filePath("Kavoro.app/Contents/Resources"));
}

TEST(Bundle, MissingOrBrokenInfoPlistGivesAnEmptyDictionary) {
    kavoro::test::TemporaryHome dir;
    // No file, truncated XML and a root that is an array all end the same way, in an empty
    // dictionary without an exception.
    EXPECT_TRUE(Bundle(dir.filePath("None.app")).infoDictionary().isEmpty());
    dir.write("Broken.app/Contents/Info.plist", "<plist><dict><key>a</key>");
    EXPECT_TRUE(Bundle(dir.filePath("Broken.app")).infoDictionary().isEmpty());
    dir.write("Array.app/Contents/Info.plist", "<plist><array/></plist>");
    EXPECT_TRUE(Bundle(dir.filePath("Array.app")).infoDictionary().isEmpty());
}

TEST(Bundle, FindsTheBundleAboveTheExecutable) {
    // The path is cut back only for a directory ending in Contents/MacOS:
    // "/opt/Kavoro.app/Contents/MacOS" loses two levels, while "/opt/MacOS" comes back unchanged,
    // as the last name alone does not qualify.
    const struct {
        QString executableDir;
        QString bundle;
    } cases[] = {
        {"/opt/Kavoro.app/Contents/MacOS", "/opt/Kavoro.app"},
        {"/opt/build/tests", "/opt/build/tests"},
        {"/opt/MacOS", "/opt/MacOS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executableDir.toStdString());
        EXPECT_EQ(Bundle::bundlePathForExecutableDirectory(c.executableDir), c.bundle);
    }
}

} // namespace
