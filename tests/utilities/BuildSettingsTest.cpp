/*
 * Checks how build settings are resolved from an environment and a release flag. The same
 * variables are resolved once for a development build, where they win, and once for a release
 * build, where they must change nothing.
 */
#include "utilities/BuildSettings.h"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace kavoro;

TEST(BuildSettings, EnvironmentOverridesOnlyOutsideReleaseBuilds) {
    QProcessEnvironment env;
    env.insert("KAVORO_ACCOUNT_ORIGIN", "http://127.0.0.1:9999/");
    env.insert("KAVORO_ACCOUNT_DOMAINS", "example.test;other.test");
    env.insert("KAVORO_SIGNING_SECRET", "s3cret");

    const BuildSettings dev = BuildSettings::resolve(env, false);
    // The trailing slash is dropped, so the paths joined on below do not get a double one.
    EXPECT_EQ(dev.accountOrigin, "http://127.0.0.1:9999");
    EXPECT_EQ(dev.apiBaseURL(), "http://127.0.0.1:9999/api/v1");
    EXPECT_EQ(dev.modelGatewayURL(), "http://127.0.0.1:9999/v1");
    EXPECT_EQ(dev.accountDomains, QStringList({"example.test", "other.test"}));
    EXPECT_EQ(dev.signingSecret, "s3cret");

    const BuildSettings release = BuildSettings::resolve(env, true);
    // An empty environment yields the built-in values, the baseline for the release result.
    const BuildSettings compiled = BuildSettings::resolve(QProcessEnvironment(), false);
    EXPECT_EQ(release.accountOrigin, compiled.accountOrigin);
    EXPECT_EQ(release.accountDomains, compiled.accountDomains);
    EXPECT_EQ(release.signingSecret, compiled.signingSecret);
    EXPECT_NE(release.accountOrigin, dev.accountOrigin);
    EXPECT_TRUE(compiled.accountOrigin.startsWith("http"));
    EXPECT_EQ(compiled.accountDomains.size(), 2);
}
