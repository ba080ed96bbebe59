// Push buttons by keyboard: Space and Enter press the focused button once per press.
#include <gtest/gtest.h>
#include <windows.h>

#include "ui/Controls.h"
#include "ui/tests/Testing.h"

namespace ui {
namespace {

using testing::TestForm;

// Keys are posted straight to the button's window and pumped, so each case counts the onClick
// calls one press makes; the second button only counts presses that went astray.
TEST(Button, SpaceOrEnterPressesTheFocusedButtonOncePerPress) {
    TestForm form;
    Button button;
    Button other;
    form.add({button, Kind::Button, form, "Button", {10, 10, 80, 21}, L"Press", {}, 0});
    form.add({other, Kind::Button, form, "Other", {10, 40, 80, 21}, L"Other", {}, 1});
    form.showNow();
    int presses = 0;
    int otherPresses = 0;
    button.onClick = [&] { ++presses; };
    other.onClick = [&] { ++otherPresses; };

    const struct {
        const char* what;
        unsigned key;
        LPARAM keyDown; // bit 30: the key was already down (a held key repeating)
        int pressed;
    } cases[] = {
        {"Enter", VK_RETURN, 1, 1},
        {"Enter held, repeating", VK_RETURN, 1 | (1 << 30), 0},
        {"Space", VK_SPACE, 1, 1},
        {"another key", VK_F2, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset per case, so each expected count covers one press alone.
        presses = 0;
        button.setFocus();
        PostMessageW(button.handle(), WM_KEYDOWN, c.key, c.keyDown);
        // Only Space gets a WM_CHAR posted between its key down and key up.
        if (c.key == VK_SPACE) PostMessageW(button.handle(), WM_CHAR, L' ', 1);
        // The key up sets bit 30 (was down) and bit 31 (being released), with a repeat count of 1.
        PostMessageW(button.handle(), WM_KEYUP, c.key, (1u << 30) | (1u << 31) | 1);
        testing::pump();
        EXPECT_EQ(presses, c.pressed);
    }
    EXPECT_EQ(otherPresses, 0) << "the key pressed a button without the focus";
}

} // namespace
} // namespace ui
