#include "webengine/SharedProfile.h"

#include <QCoreApplication>
#include <QWebEngineProfile>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kavoro {

namespace {

QWebEngineProfile* profile = nullptr;
int users = 0;

} // namespace

QWebEngineProfile* SharedProfile::acquire() {
    if (!profile) {
        profile = new QWebEngineProfile(QStringLiteral("Kavoro"), QCoreApplication::instance());
        profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    }
    ++users;
    return profile;
}

void SharedProfile::release() {
    if (--users > 0 || !profile)
        return;
    delete profile;
    profile = nullptr;
#ifdef __GLIBC__
    // What the pages held goes back to the system, not only to the allocator.
    malloc_trim(0);
#endif
}

} // namespace kavoro
