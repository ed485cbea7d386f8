#pragma once

#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;

namespace kavoro {

// The hand-back never loads: the navigation policy stops it before a request is made. The
// handler only makes the scheme known to a profile, so navigations to it reach the policy.
class HandBackSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT

public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob* job) override;

    static void registerScheme();
    static void installOn(QWebEngineProfile* profile);
};

} // namespace kavoro
