// The default error display: its title and text, and that an exception thrown by any kind of handler
// is shown there while the program goes on.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/CodePage.h"
#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/TreeView.h"
#include "ui/tests/Testing.h"

namespace ui {
namespace {

using testing::RecordingDialogs;
using testing::TestForm;

TEST(ApplicationTitle, IsTheFileNameCutAtItsFirstFullStopWithTheRestInLowerCase) {
    const struct {
        const wchar_t* path;
        const wchar_t* title;
    } cases[] = {
        {L"C:\\Tools\\Tarvello.exe", L"Tarvello"},
        {L"C:\\Tools\\TARVELLO.EXE", L"Tarvello"},
        {L"C:\\dir.v2\\my.tool.exe", L"my"}, // a full stop in the folder does not count
        {L"D:/x/NoExtension", L"Noextension"},
        {L"C:\\\u00c4BC.EXE", L"\u00c4bc"}, // letters beyond ASCII too
        {L"Tarvello", L"Tarvello"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(applicationTitle(c.path), c.title) << c.path;
    EXPECT_EQ(applicationTitle(), L"ui_tests");
}

TEST(ErrorDisplayText, AddsAFullStopWhenTheLastCharacterIsAboveTheFullStop) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"", ""},
        {"Disk full", "Disk full."},
        {"Invalid filename", "Invalid filename."},
        {"I/O error 32", "I/O error 32."},
        {"Done.", "Done."},
        {"f(x)", "f(x)"}, // ')' is 41
        {"a-", "a-"},     // '-' is 45
        {"a/", "a/."},    // '/' is 47
        {"trailing blank ", "trailing blank "},
        {"\xd1\x8f", "\xd1\x8f."}, // 8-bit characters count as above 46
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorDisplayText(c.message), c.shown) << c.message;
}

// Every path by which an event reaches a handler: a command from a button, a notification from a
// tree, a key press in a subclassed control, and the form's own show.
TEST(Dispatch, AHandlerThatThrowsIsShownByTheErrorDisplayAndTheProgramGoesOn) {
    RecordingDialogs dialogs;
    TestForm form;
    Button button;
    TreeView tree;
    ListBox list;
    form.add({button, Kind::Button, form, "Button", {10, 10, 80, 24}, L"Go", {}, 0});
    form.add({tree, Kind::TreeView, form, "Tree", {10, 40, 150, 120}, L"", {}, 1});
    form.add({list, Kind::ListBox, form, "List", {170, 40, 150, 120}, L"", {}, 2});
    const TreeNode first = tree.add({}, L"first");
    const TreeNode second = tree.add({}, L"second");
    list.add(L"entry");

    int calls = 0;
    auto fail = [&](const char* text) {
        ++calls;
        throw std::runtime_error(text);
    };
    button.onClick = [&] { fail("Button failed"); };
    tree.onChange = [&](TreeNode) { fail("Tree failed"); };
    list.onKeyDown = [&](unsigned, Shift) { fail("List failed"); };
    list.onDblClick = [&] { throw 42; };
    form.onShow = [&] { fail("Show failed"); };

    form.showNow();
    testing::click(button);
    tree.select(first);
    tree.select(second);
    testing::key(list.handle(), VK_DOWN);
    testing::doubleClick(list);
    testing::click(button);

    const char* expected[] = {"Show failed.", "Button failed.",     "Tree failed.",  "Tree failed.",
                              "List failed.", "Unknown exception.", "Button failed."};
    ASSERT_EQ(dialogs.boxes.size(), std::size(expected));
    for (size_t i = 0; i < dialogs.boxes.size(); ++i) {
        EXPECT_EQ(dialogs.boxes[i].box.text, platform::fromAnsi(expected[i])) << i;
        EXPECT_EQ(dialogs.boxes[i].box.title, L"ui_tests");
        EXPECT_FALSE(dialogs.boxes[i].box.quiet);
    }
    EXPECT_EQ(calls, 6);
    // The window went on: still shown, and the tree took the selection despite its handler's failure.
    EXPECT_TRUE(IsWindowVisible(form.handle()));
    EXPECT_EQ(tree.selected(), second);
}

} // namespace
} // namespace ui

namespace ui {
namespace {

// A handler that works through messages (an export run) keeps a close request waiting until it ends.
TEST(ProcessMessages, ACloseRequestDuringABusyHandlerTakesEffectWhenItEnds) {
    testing::TestForm form;
    Button button;
    form.add({button, Kind::Button, form, "Button", {10, 10, 80, 24}, L"Go", {}, 0});
    int rounds = 0;
    bool shownThroughout = true;
    button.onClick = [&] {
        Form::Busy busy(form);
        PostMessageW(form.handle(), WM_CLOSE, 0, 0);
        for (; rounds < 5; ++rounds) {
            processMessages();
            shownThroughout = shownThroughout && IsWindowVisible(form.handle()) && !form.closed();
        }
    };
    form.showNow();
    testing::click(button);
    EXPECT_EQ(rounds, 5);
    EXPECT_TRUE(shownThroughout);
    EXPECT_TRUE(form.closed());
    EXPECT_TRUE(terminated());
    EXPECT_EQ(runMessageLoop(), 0) << "the loop ends at once";
}

// A close request held by a handler that then fails, or one that comes while the error box is up,
// waits for the box to be answered: the quit it posts would end the box's own loop, and the box would
// vanish unanswered.
TEST(ProcessMessages, ACloseRequestWaitsUntilTheErrorBoxIsAnswered) {
    for (bool whileBoxIsUp : {false, true}) {
        SCOPED_TRACE(whileBoxIsUp ? "while the box is up" : "held by the handler that fails");
        RecordingDialogs dialogs;
        testing::TestForm form;
        Button button;
        form.add({button, Kind::Button, form, "Button", {10, 10, 80, 24}, L"Go", {}, 0});
        button.onClick = [&] {
            Form::Busy busy(form);
            if (!whileBoxIsUp) {
                PostMessageW(form.handle(), WM_CLOSE, 0, 0);
                processMessages();
            }
            throw std::runtime_error("Disk full");
        };
        bool shown = false, closed = true, quitWaiting = true;
        dialogs.whileBoxIsUp = [&] {
            if (whileBoxIsUp) {
                PostMessageW(form.handle(), WM_CLOSE, 0, 0);
                processMessages();
            }
            MSG m;
            shown = IsWindowVisible(form.handle()) != FALSE;
            closed = form.closed();
            quitWaiting = PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
        };
        form.showNow();
        testing::click(button);
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].box.text, L"Disk full.");
        EXPECT_TRUE(shown);
        EXPECT_FALSE(closed);
        EXPECT_FALSE(quitWaiting);
        EXPECT_TRUE(form.closed());
        EXPECT_TRUE(terminated());
        EXPECT_EQ(runMessageLoop(), 0) << "the loop ends at once";
    }
}

TEST(ProcessMessages, ReturnsWhileATimerThatOutlastsItsPeriodKeepsTicking) {
    testing::TestForm form;
    form.showNow();
    static int ticks;
    ticks = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
        ++ticks;
        Sleep(20);
    });
    Sleep(20);
    for (int pass = 0; pass < 3; ++pass)
        processMessages();
    KillTimer(nullptr, timer);
    EXPECT_GE(ticks, 1) << "the timer was served";
}

} // namespace
} // namespace ui
