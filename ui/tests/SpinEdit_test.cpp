// The spin edit: what typing, the Up and Down keys, the spin buttons and leaving it do to its text.
#include <gtest/gtest.h>

#include <string>

#include "platform/CodePage.h"
#include "platform/Regional.h"
#include "ui/Controls.h"
#include "ui/SpinEdit.h"
#include "ui/tests/Testing.h"

namespace ui {
namespace {

using testing::TestForm;

// Each test gets a fresh form with the spin edit (range 0 to 99, at most two characters, text "1")
// and a plain edit to move the focus to, with the focus starting in the spin edit.
class SpinEditTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.add({spin,
                  Kind::SpinEdit,
                  form,
                  "Spin",
                  {10, 10, 65, 22},
                  L"1",
                  {.minValue = 0, .maxValue = 99, .maxLength = 2},
                  0});
        form.add({other, Kind::Edit, form, "Other", {10, 40, 65, 22}, L"", {}, 1});
        form.showNow();
        spin.setFocus();
    }
    // Puts text in the box with the caret at its end, as after typing it.
    void start(const std::wstring& text) {
        spin.setText(text);
        // An empty selection at the end of the text, so typed characters are added after the old
        // text and Backspace removes its last character.
        SendMessageW(spin.handle(), EM_SETSEL, text.size(), text.size());
    }
    TestForm form;
    SpinEdit spin;
    Edit other;
};

TEST_F(SpinEditTest, TakesDigitsSignsAndTheDecimalSeparatorUpToTwoCharacters) {
    // The decimal separator comes from the regional settings as an ANSI character, so the cases
    // follow whatever the machine uses; the other of '.' and ',' is expected to be refused.
    const wchar_t separator = platform::fromAnsi(std::string(1, platform::separators().decimal))[0];
    const wchar_t otherSeparator = separator == L'.' ? L',' : L'.';
    const struct {
        std::wstring before;
        std::wstring typed;
        std::wstring after;
    } cases[] = {
        {L"", L"42", L"42"},   {L"", L"-5", L"-5"},
        {L"", L"+5", L"+5"},   {L"5", std::wstring(1, separator), L"5" + std::wstring(1, separator)},
        {L"", L"123", L"12"}, // at most two characters
        {L"", L"a", L""},     // refused with a beep
        {L"", L" x%", L""},    {L"", std::wstring(1, otherSeparator), L""},
        {L"7", L"\r", L"7"},   // Enter too
        {L"", L"\x0444", L""}, // a Cyrillic letter
        {L"12", L"\b", L"1"},  // Backspace still edits
    };
    // Each case resets the text through start, so no case sees what the one before it left.
    for (const auto& c : cases) {
        start(c.before);
        // The characters arrive as WM_CHAR messages, which is where the filtering and the
        // two-character limit show; "123" keeps "12" because the third character would exceed the
        // limit.
        testing::type(spin.handle(), c.typed);
        EXPECT_EQ(spin.text(), c.after)
            << "typed \"" << platform::toAnsi(c.typed) << "\" after \"" << platform::toAnsi(c.before) << "\"";
    }
}

TEST_F(SpinEditTest, UpAndDownKeysAndSpinButtonsStepByOneWithinTheRange) {
    RECT buttons;
    GetClientRect(spin.buttons(), &buttons);
    // The up arrow is the top half of the buttons and the down arrow the bottom half, so these
    // points sit at a quarter and three quarters of the height, e.g. y 5 and 15 for a height of
    // 20.
    const POINT up{buttons.right / 2, buttons.bottom / 4};
    const POINT down{buttons.right / 2, buttons.bottom * 3 / 4};
    const struct {
        std::wstring before;
        int step; // +1 up, -1 down
        std::wstring after;
    } cases[] = {
        {L"5", +1, L"6"},  {L"5", -1, L"4"}, {L"99", +1, L"99"},
        {L"0", -1, L"0"},  {L"", +1, L"1"}, // an empty text counts as the minimum
        {L"-5", +1, L"0"}, {L"x", -1, L"0"},
    };
    for (const auto& c : cases) {
        start(c.before);
        testing::key(spin.handle(), c.step > 0 ? VK_UP : VK_DOWN);
        EXPECT_EQ(spin.text(), c.after) << "key from \"" << platform::toAnsi(c.before) << "\"";
        // The key press has already changed the text, so it is set again before the button is
        // tried from the same start.
        start(c.before);
        testing::clickAt(spin.buttons(), c.step > 0 ? up : down);
        EXPECT_EQ(spin.text(), c.after) << "button from \"" << platform::toAnsi(c.before) << "\"";
    }
}

TEST_F(SpinEditTest, BringsItsValueIntoTheRangeWhenItLosesTheFocus) {
    const struct {
        std::wstring before;
        std::wstring after;
    } cases[] = {{L"-5", L"0"}, {L"-0", L"-0"}, {L"42", L"42"}, {L"+7", L"+7"}};
    for (const auto& c : cases) {
        // The previous case moved the focus away, so it must come back for leaving it to happen
        // again.
        spin.setFocus();
        start(c.before);
        other.setFocus();
        // The focus change posts messages, and the text is only brought into range once they are
        // handled.
        testing::pump();
        EXPECT_EQ(spin.text(), c.after) << platform::toAnsi(c.before);
        EXPECT_EQ(spin.value(), std::stoi(c.after));
    }
}

TEST_F(SpinEditTest, PastedTextIsNotFilteredButHeldToTwoCharacters) {
    ASSERT_TRUE(OpenClipboard(form.handle()));
    EmptyClipboard();
    const std::wstring pasted = L"x1y";
    // The size counts the terminating null, so the clipboard text ends properly.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (pasted.size() + 1) * sizeof(wchar_t));
    memcpy(GlobalLock(memory), pasted.c_str(), (pasted.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();

    start(L"");
    // A paste does not go through WM_CHAR, so the letters get in, but the length limit still cuts
    // "x1y" to "x1".
    SendMessageW(spin.handle(), WM_PASTE, 0, 0);
    EXPECT_EQ(spin.text(), L"x1");
    EXPECT_EQ(spin.value(), 0); // not a whole number
}

TEST(WholeNumber, IsAnOptionalSignAndDigits) {
    const struct {
        const wchar_t* text;
        bool ok;
        int value;
    } cases[] = {
        {L"0", true, 0},
        {L"42", true, 42},
        {L"-7", true, -7},
        {L"+7", true, 7},
        {L"007", true, 7},
        {L"", false, 0},
        {L"-", false, 0},
        {L"+", false, 0},
        {L"1.", false, 0},
        {L" 1", false, 0},
        {L"1 ", false, 0},
        {L"$1", false, 0},
        {L"2147483647", true, 2147483647},
        {L"-2147483648", true, -2147483647 - 1},
        {L"2147483648", false, 0},
    };
    for (const auto& c : cases) {
        // Starting v at -1 makes a success that never writes the value show up as a wrong value.
        int v = -1;
        // Spaces, a lone sign and a trailing separator are refused, and 2147483648 fails as one
        // past the int range; the minimum is written as -2147483647 - 1 because 2147483648 alone
        // is not an int.
        EXPECT_EQ(parseWholeNumber(c.text, v), c.ok) << platform::toAnsi(c.text);
        if (c.ok) {
            EXPECT_EQ(v, c.value) << platform::toAnsi(c.text);
        }
    }
}

} // namespace
} // namespace ui
