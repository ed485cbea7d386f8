#pragma once

#include "services/APIService.h"
#include "services/TokenAPIService.h"
#include "support/DevServiceProcess.h"
#include "support/TestKeychain.h"
#include "support/TestSupport.h"
#include "viewmodels/TokenViewModel.h"

#include <QUrl>

#include <chrono>
#include <memory>

namespace kavoro::test {

// A token page controller against the dev service, with a fast payment check. The clients
// are left alive on purpose: a check or a load may still be finishing when the test ends.
class TokenHarness {
public:
    DevServiceProcess& dev = DevServiceProcess::shared();
    TestKeychain& keychain = *new TestKeychain(QStringLiteral(".token"));
    APIService& api = *new APIService(dev.origin() + QStringLiteral("/api/v1"), keychain);
    TokenAPIService& tokens = *new TokenAPIService(api);

    // Signed in: the account routes need the session's token.
    TokenHarness() { dev.signIn(keychain); }
    ~TokenHarness() { keychain.clear(); }

    static TokenViewModel::Timing
    fastTiming(std::chrono::milliseconds interval = std::chrono::milliseconds(100),
               std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        return {interval, limit};
    }

    std::shared_ptr<TokenViewModel> makeViewModel(TokenViewModel::Timing timing = fastTiming()) {
        return std::make_shared<TokenViewModel>(tokens, timing);
    }

    // The path of an order's status request as the dev service sees it.
    static QString statusPath(const QString& orderNo) {
        return QStringLiteral("/api/v1") + TokenAPIService::rechargeStatusPath(orderNo);
    }

    void failAll(const QString& apiPath, int status = 500) {
        dev.setReply({.path = QStringLiteral("/api/v1") + apiPath, .status = status, .body = "down"});
    }
};

} // namespace kavoro::test
