#pragma once

class QWebEngineProfile;

namespace kavoro {

// The app's profile on disk (the login page's cookies survive a restart), made for the first
// page that needs it and freed with the last: a session signed in on the web keeps no web
// engine memory once its page is gone.
class SharedProfile {
public:
    static QWebEngineProfile* acquire();
    static void release();
};

} // namespace kavoro
