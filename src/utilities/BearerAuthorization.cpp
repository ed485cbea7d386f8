#include "utilities/BearerAuthorization.h"

#include <QNetworkRequest>

namespace kavoro {

void setBearerAuthorization(QNetworkRequest& request, const QString& token) {
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
}

} // namespace kavoro
