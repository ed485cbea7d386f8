#pragma once

class QSettings;

namespace kavoro {

// The app's standard user defaults (a plist on macOS, an INI file under ~/.config elsewhere),
// readable by the user only.
class UserDefaults {
public:
    static QSettings& standard();

    // Makes the settings' file 0600 (creating it empty when missing) and its directory 0700:
    // it holds the pending login's state and the last account's id.
    static void restrictToUser(const QSettings& settings);
};

} // namespace kavoro
