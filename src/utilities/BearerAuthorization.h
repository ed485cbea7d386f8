#pragma once

#include <QString>

class QNetworkRequest;

namespace kavoro {

// Sets the session token as the request's "Authorization: Bearer" header and keeps it to the
// request's own origin: a redirect to another scheme, host or port is refused (the reply ends
// with QNetworkReply::InsecureRedirectError) instead of carrying the token there.
void setBearerAuthorization(QNetworkRequest& request, const QString& token);

} // namespace kavoro
