/*
 * Checks that restricting the settings to the user closes both the file and its directory to
 * others, whether or not the file exists beforehand, and that stored values survive.
 */
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>

using kavoro::UserDefaults;

namespace {

mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

} // namespace

TEST(UserDefaults, TheSettingsFileStaysReadableByTheUserOnly) {
    struct Case {
        const char* name;
        bool fileExists;
    };
    for (const Case& c : {Case{"a first start", false}, Case{"a file written open to others", true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString directory = dir.filePath("Kavoro");
        const QString file = directory + "/Kavoro.conf";
        QDir().mkpath(directory);
        ::chmod(QFile::encodeName(directory).constData(), 0755);
        if (c.fileExists) {
            // Creates the earlier file through QSettings itself and syncs it, so that it is on
            // disk before its mode is opened to 0644.
            QSettings old(file, QSettings::IniFormat);
            old.setValue("lastUserId", "u0");
            old.sync();
            ::chmod(QFile::encodeName(file).constData(), 0644);
        }

        {
            QSettings settings(file, QSettings::IniFormat);
            UserDefaults::restrictToUser(settings);
            // The old value must still be readable after the restriction; on a first start the
            // missing key reads as empty.
            EXPECT_EQ(settings.value("lastUserId").toString(), c.fileExists ? "u0" : "");
            settings.setValue("oauth_state", "S");
            settings.sync();
            EXPECT_EQ(settings.status(), QSettings::NoError);
        }
        // Checked after the last write, so a mode lost when the settings are saved would show up
        // here.
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_EQ(modeOf(directory), 0700u);
        EXPECT_EQ(QSettings(file, QSettings::IniFormat).value("oauth_state").toString(), "S");
    }
}
