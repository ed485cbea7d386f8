/*
 * Checks that a resource is looked up by exact name and type in one directory, with an empty
 * optional when nothing fits.
 */
#include "platform/ResourceLocator.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

using namespace kavoro;

TEST(ResourceLocator, FindsOnlyExistingFilesOfThatNameAndType) {
    test::TemporaryHome dir;
    dir.write("SoftwareCatalog.json", "[]");
    dir.write("Other.json", "[]");
    // A directory with a fitting name must not pass for a resource, so existence alone is not
    // enough.
    QDir().mkpath(dir.filePath("Folder.json"));
    const ResourceLocator resources(dir.path());
    EXPECT_EQ(resources.pathForResource("SoftwareCatalog", "json"), dir.filePath("SoftwareCatalog.json"));
    // The type is compared with its case, so "JSON" does not find a file ending in "json".
    EXPECT_EQ(resources.pathForResource("SoftwareCatalog", "JSON"), std::nullopt);
    EXPECT_EQ(resources.pathForResource("Missing", "json"), std::nullopt);
    EXPECT_EQ(resources.pathForResource("Folder", "json"), std::nullopt);
    // The test executable lies outside a bundle: its own directory stands in.
    EXPECT_EQ(ResourceLocator::main().resourceDirectory(), QCoreApplication::applicationDirPath());
}
