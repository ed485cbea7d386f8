/*
 * Checks that a window placement survives being written as a command-line option and read back,
 * and that malformed options yield no placement. The option holds left, top, width and height,
 * with an optional last word for the maximized or full-screen state.
 */
#include "models/WindowPlacement.h"

#include <gtest/gtest.h>

using kavoro::WindowPlacement;

namespace {

TEST(WindowPlacement, TravelsAsOneOption) {
    const struct {
        const char* name;
        WindowPlacement placement;
        const char* argument;
    } cases[] = {
        {"normal", {QRect(123, 77, 1010, 690), false, false}, "--window-placement=123,77,1010,690"},
        {"off the left of the screen",
         {QRect(-40, 0, 900, 600), false, false},
         "--window-placement=-40,0,900,600"},
        {"maximized", {QRect(10, 20, 1000, 680), true, false}, "--window-placement=10,20,1000,680,maximized"},
        {"full screen",
         {QRect(10, 20, 1000, 680), false, true},
         "--window-placement=10,20,1000,680,fullscreen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.placement.toArgument(), QString::fromLatin1(c.argument));
        // The option sits between two unrelated arguments, so the reader has to find it by its
        // prefix and not by position.
        const auto read = WindowPlacement::fromArguments(
            {QStringLiteral("--successor"), c.placement.toArgument(), QStringLiteral("x-kavoro://auth")});
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, c.placement);
    }
}

TEST(WindowPlacement, AnOptionThatIsNoPlacementIsNone) {
    // Exactly four integers are needed, with width and height above zero, so 0 and -4 fail there
    // although a left edge of -40 is accepted above. An unknown state word, a trailing comma or
    // another option name is refused as well.
    for (const char* argument :
         {"", "--window-placement=", "--window-placement=1,2,3", "--window-placement=1,2,3,4,5,6",
          "--window-placement=a,2,3,4", "--window-placement=1,2,0,4", "--window-placement=1,2,3,-4",
          "--window-placement=1,2,3,4,minimized", "--window-placement=1,2,3,4,", "--geometry=1,2,3,4"}) {
        SCOPED_TRACE(argument);
        EXPECT_FALSE(WindowPlacement::fromArguments({QString::fromLatin1(argument)}).has_value());
    }
    EXPECT_FALSE(WindowPlacement::fromArguments({}).has_value());
}

} // namespace
