#include "webengine/SharedProfile.h"

#include <QCoreApplication>
#include <QWebEngineProfile>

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
}

} // namespace kavoro
