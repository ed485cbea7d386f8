#include "webengine/HandBackSchemeHandler.h"

#include "views/auth/WebAuthView.h"

#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace kavoro {

void HandBackSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
}

void HandBackSchemeHandler::registerScheme() {
    // Before the first profile: an unregistered scheme reached by script or redirect never gets
    // to the navigation policy. Host syntax, not a local scheme.
    QWebEngineUrlScheme scheme(WebAuthView::handBackScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void HandBackSchemeHandler::installOn(QWebEngineProfile* profile) {
    if (!profile->urlSchemeHandler(WebAuthView::handBackScheme))
        profile->installUrlSchemeHandler(WebAuthView::handBackScheme, new HandBackSchemeHandler(profile));
}

} // namespace kavoro
