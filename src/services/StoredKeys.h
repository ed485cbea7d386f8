#pragma once

#include <QString>

// The names under which Kavoro keeps its state in the keychain and the user defaults. Users'
// keychains and settings files hold these names, so they never change.
namespace kavoro::keys {

// Generic-password items of the system keychain (KeychainService), one per name.
struct Keychain {
    // The session token every request of the account service sends.
    static constexpr QLatin1StringView sessionToken{"auth_token"};
    static constexpr QLatin1StringView userId{"user_id"};
    static constexpr QLatin1StringView displayName{"display_name"};
    // The account's API key, which the agents' configuration and the API access tab read.
    static constexpr QLatin1StringView userApiKey{"user_api_key"};
    // Nothing writes it; sign-out removes it with the session.
    static constexpr QLatin1StringView apiKey{"api_key"};

    // Every item of a session, in the order sign-out removes them.
    static constexpr QLatin1StringView sessionItems[] = {sessionToken, apiKey, userId, displayName,
                                                         userApiKey};
};

// Keys of the user defaults (UserDefaults).
struct Defaults {
    // The id of the account that signed in last, kept across sign-outs.
    static constexpr QLatin1StringView lastUserId{"lastUserId"};
    // The state of the pending web login and the time it was issued (seconds since the epoch).
    static constexpr QLatin1StringView oauthState{"oauth_state"};
    static constexpr QLatin1StringView oauthStateIssued{"oauth_state_issued"};
    // A sign-out whose stored session is still in the keychain.
    static constexpr QLatin1StringView pendingSignOut{"pendingSignOut"};
    // Another account has signed in since the software page last looked.
    static constexpr QLatin1StringView accountSwitched{"needsReconfigureSoftware"};
    // The software status records (UTF-8 JSON), and the first damaged value they replaced.
    static constexpr QLatin1StringView softwareStatus{"ai_software_status_v1"};
    static constexpr QLatin1StringView softwareStatusDamagedCopy{"ai_software_status_v1.damaged"};
};

} // namespace kavoro::keys
