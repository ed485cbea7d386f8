/*
 * Checks what a controller holds before and after loading: empty state without any request, then
 * the account-switch alert and the configured agents. The load reads the defaults and the home
 * directory, so each test prepares these before calling it.
 */
#include "viewmodels/SoftwareListViewModel.h"

#include "support/SoftwareFields.h"

#include "support/TaskProbe.h"
#include "viewmodels/SoftwareListHarness.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace kavoro;
using namespace std::chrono_literals;

namespace {

class SoftwareListLoadTest : public testing::Test {
protected:
    test::SoftwareListHarness h;
    std::shared_ptr<SoftwareListViewModel> vm = h.make();
};

} // namespace

TEST_F(SoftwareListLoadTest, ANewControllerStartsEmpty) {
    EXPECT_TRUE(vm->library().items().isEmpty());
    EXPECT_TRUE(vm->library().catalog().isEmpty());
    EXPECT_EQ(vm->selectedSoftware(), nullptr);
    EXPECT_EQ(vm->searchText(), "");
    EXPECT_EQ(vm->selectedCategory(), std::nullopt);
    EXPECT_EQ(vm->terminalOutput(), "");
    EXPECT_FALSE(vm->isOperating());
    EXPECT_EQ(vm->errorMessage(), std::nullopt);
    EXPECT_FALSE(vm->showUserSwitchedAlert());
    EXPECT_TRUE(vm->agents().configuredSoftwareIds().isEmpty());
    EXPECT_FALSE(vm->agents().isQQBotConnected());
    EXPECT_FALSE(vm->agents().isWeChatConnected());
    EXPECT_FALSE(vm->agents().isApprovalsDisabled());
    // Nothing was started: no request reached the account service.
    EXPECT_TRUE(h.dev.requests("/api/v1/software/catalog").isEmpty());
}

TEST_F(SoftwareListLoadTest, AccountSwitchFlagIsRaisedOnceAndClearedInTheDefaults) {
    // The load takes the flag over into the alert and stores false instead of removing the key,
    // which is why both value and presence are checked.
    h.defaults->setValue("needsReconfigureSoftware", true);
    h.load(*vm, {test::catalogEntry("a")});
    EXPECT_TRUE(vm->showUserSwitchedAlert());
    EXPECT_FALSE(h.defaults->value("needsReconfigureSoftware").toBool());
    EXPECT_TRUE(h.defaults->contains("needsReconfigureSoftware"));

    // Dismissed by hand, so the second load would have to raise it again to fail the last check.
    vm->setShowUserSwitchedAlert(false);
    h.load(*vm, {test::catalogEntry("a")});
    EXPECT_FALSE(vm->showUserSwitchedAlert());
}

TEST_F(SoftwareListLoadTest, LoadEndsWithTheConfiguredAgents) {
    h.home.write(".openclaw/openclaw.json", "{}");
    // A .hermes directory without config.yaml does not count as configured. OpenClaw counts
    // although the catalog lists only "a": the set follows the files, not the catalog.
    h.home.write(".hermes/other.yaml", "");
    h.load(*vm, {test::catalogEntry("a")});
    EXPECT_EQ(vm->agents().configuredSoftwareIds(), QSet<QString>{"openclaw"});
}
