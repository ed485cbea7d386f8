#pragma once

class QSettings;

namespace kavoro {

// The app's standard user defaults (a plist on macOS, an INI file under ~/.config elsewhere).
class UserDefaults {
public:
    static QSettings& standard();
};

} // namespace kavoro
