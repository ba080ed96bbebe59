// EXPORT >> and "..." driven through Form1 on stand-in stations: the files on disk, the progress, the
// window during and after a run, a close request during a run, and failures injected and real.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "export/TimeWindow.h"
#include "export/tests/ExportHarness.h"
#include "platform/CodePage.h"
#include "platform/Faults.h"
#include "platform/tests/CivilTimes.h"
#include "platform/tests/TempFolder.h"
#include "station/Fixture.h"
#include "ui/Application.h"
#include "ui/tests/Testing.h"

namespace app {
namespace {
using platform::testing::utc;

namespace fs = std::filesystem;
using platform::faults::Point;
using platform::testing::fileNames;
using platform::testing::linesOf;

// The window starts at 2008-11-05 10:00 local, three hours east: 07:00 universal.
const platform::SysTime kStart = utc(2008, 11, 5, 7, 0, 0);

std::vector<station::FixtureValue> valuesFrom(int count) {
    std::vector<station::FixtureValue> values;
    values.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        values.push_back({kStart + platform::Milliseconds{i * 1000LL}, static_cast<double>(i)});
    return values;
}

class ExportClick : public ::testing::Test {
  protected:
    void TearDown() override {
        platform::faults::disarmAll();
        form_.reset();
        station_.reset();
    }

    // A station with the tags in archive Arc of project CC_P_1R, and Form1 expanded on it.
    TForm1& open(std::vector<station::FixtureTag> tags) {
        station_ = std::make_unique<station::TempStation>(station::FixtureStation{
            .databases = {}, .projects = {{L"CC_P_1R", {{L"Arc", std::move(tags)}}}}});
        form_ = std::make_unique<TForm1>(96);
        TForm1& form = *form_;
        form.setZone(exporting::testing::threeHoursEast());
        form.show();
        form.setState(TForm1::State::Expanded);
        form.Edit_Export_Path.setText(dir().wstring());
        form.DateTimePicker_Start_Date.setValue(platform::testing::local(2008, 11, 5));
        form.DateTimePicker_Start_Time.setValue(exporting::kTimePickerDay + std::chrono::hours{10});
        form.SpinEdit_x_Factor.setValue(99); // 99 days
        ui::testing::pump();
        return form;
    }
    void select(const std::vector<std::wstring>& entries) {
        form_->ListBox_Selected_Tags.clear();
        for (const std::wstring& e : entries)
            form_->ListBox_Selected_Tags.add(e);
    }
    void clickExport() { ui::testing::click(form_->Button_Export); }

    std::vector<std::string> files() const { return fileNames(dir()); }
    std::string exported(const std::string& name) const {
        return platform::toAnsi(dir().wstring()) + "\\" + name;
    }
    const fs::path& dir() const { return folder_.path(); }

    // Expanded again: the progress panel hidden, the tree, the list, the time and output groups and the
    // export row with "Files and values >>" beside "Split Files" usable.
    void expectIdle() {
        TForm1& f = *form_;
        EXPECT_EQ(f.outerHeight(), 463);
        EXPECT_FALSE(f.GroupBox_Export.visible());
        for (ui::Control* c :
             {static_cast<ui::Control*>(&f.TreeView_Tag_Logging),
              static_cast<ui::Control*>(&f.ListBox_Selected_Tags), static_cast<ui::Control*>(&f.GroupBox_TZ),
              static_cast<ui::Control*>(&f.GroupBox_Output), static_cast<ui::Control*>(&f.Edit_Export_Path),
              static_cast<ui::Control*>(&f.SpeedButton_SelecrDirectory),
              static_cast<ui::Control*>(&f.Button_Export), static_cast<ui::Control*>(&f.CheckBox_SplitFiles),
              static_cast<ui::Control*>(&f.Button_Output)}) {
            EXPECT_TRUE(c->enabled()) << c->name();
        }
    }

    ui::testing::RecordingDialogs dialogs_;
    platform::testing::TempFolder folder_;
    std::unique_ptr<station::TempStation> station_;
    std::unique_ptr<TForm1> form_;
};

// What a thread timer sees of the window while a run goes on. The timer fires inside the run's passes
// of the message loop; each tick also presses Tab and Space on whatever has the focus.
struct DuringRun {
    TForm1* form = nullptr;
    std::filesystem::path folder; // the export folder
    int ticks = 0;
    int filesTried = 0; // ticks that found a file being written
    bool panelShown = true;
    bool focusOffTheRow = true;
    bool requestOutOfReach = true; // no control that sets the run's request takes input
    bool othersMayRead = true;
    bool othersMayNotWrite = true;
    int writeError = 0;
    std::vector<int> positions; // of ProgressBar2, as each tick saw it
};
DuringRun* g_during = nullptr;

// Whether the user can reach a control: it and every window above it are enabled.
bool reachable(const ui::Control& c) {
    for (HWND h = c.handle(); h; h = GetParent(h))
        if (!IsWindowEnabled(h)) return false;
    return true;
}

void CALLBACK observe(HWND, UINT, UINT_PTR, DWORD) {
    DuringRun& d = *g_during;
    TForm1& f = *d.form;
    ++d.ticks;
    d.positions.push_back(f.ProgressBar2.position());
    d.panelShown = d.panelShown && f.GroupBox_Export.visible();
    const HWND focus = GetFocus();
    for (ui::Control* c :
         {static_cast<ui::Control*>(&f.Edit_Export_Path),
          static_cast<ui::Control*>(&f.SpeedButton_SelecrDirectory),
          static_cast<ui::Control*>(&f.Button_Export), static_cast<ui::Control*>(&f.CheckBox_SplitFiles),
          static_cast<ui::Control*>(&f.Button_Output)})
        d.focusOffTheRow = d.focusOffTheRow && focus != c->handle();
    // The run reads its request once, at the click.
    for (const ui::Control* c : std::initializer_list<const ui::Control*>{
             &f.ComboBox_Arcives, &f.TreeView_Tag_Logging, &f.ListBox_Selected_Tags, &f.Edit_Export_Path,
             &f.SpeedButton_SelecrDirectory, &f.DateTimePicker_Start_Date, &f.DateTimePicker_Start_Time,
             &f.RadioButton_EndTime, &f.DateTimePicker_End_Date, &f.DateTimePicker_End_Time,
             &f.RadioButton_TimeRange, &f.SpinEdit_x_Factor, &f.ComboBox_Range_Type, &f.CheckBox_SplitFiles})
        d.requestOutOfReach = d.requestOutOfReach && !reachable(*c);
    for (const ui::Control* c : std::initializer_list<const ui::Control*>{
             &f.ComboBox_Format, &f.CheckBox_Quality, &f.RadioButton_AllValues, &f.RadioButton_Step,
             &f.SpinEdit_Step, &f.ComboBox_Step_Unit, &f.ComboBox_Aggregate, &f.CheckBox_Interpolated})
        d.requestOutOfReach = d.requestOutOfReach && !reachable(*c);
    const HWND target = focus ? focus : f.handle();
    PostMessageW(target, WM_KEYDOWN, VK_TAB, 1);
    PostMessageW(target, WM_KEYUP, VK_TAB, (1u << 30) | (1u << 31) | 1);
    PostMessageW(target, WM_KEYDOWN, VK_SPACE, 1);
    PostMessageW(target, WM_CHAR, L' ', 1);
    PostMessageW(target, WM_KEYUP, VK_SPACE, (1u << 30) | (1u << 31) | 1);

    const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // The file being written: under a temporary name until the entry's last row, the newest of them
    // (the run waits while the window takes this message). Once the bar is full the last file may
    // already be closed, and anyone may write it.
    if (f.ProgressBar2.position() == f.ProgressBar2.maximum()) return;
    std::wstring file;
    int newest = 0;
    for (const auto& e : std::filesystem::directory_iterator(d.folder)) {
        const std::wstring name = e.path().filename().wstring();
        if (e.path().extension() != L".tmp") continue;
        const int n = std::stoi(name.substr(name.rfind(L'-') + 1));
        if (n > newest) {
            newest = n;
            file = e.path().wstring();
        }
    }
    if (file.empty()) return;
    ++d.filesTried;
    HANDLE reader = CreateFileW(file.c_str(), GENERIC_READ, all, nullptr, OPEN_EXISTING, 0, nullptr);
    d.othersMayRead = d.othersMayRead && reader != INVALID_HANDLE_VALUE;
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    HANDLE writer = CreateFileW(file.c_str(), GENERIC_WRITE, all, nullptr, OPEN_EXISTING, 0, nullptr);
    if (writer != INVALID_HANDLE_VALUE) {
        d.othersMayNotWrite = false;
        CloseHandle(writer);
    } else {
        d.writeError = static_cast<int>(GetLastError());
    }
}

TEST_F(ExportClick, SplitsEvery65000ValuesWithTheWindowUsableOnlyThroughTheProgress) {
    // The counts at the edges are tested without a window; here the window's part: one run that splits.
    const exporting::testing::SplitCase cases[] = {
        {2 * 65000 + 1,
         true,
         {{"Arc#T1 - c.txt", 65000}, {"Arc#T1 - c#_1.txt", 65000}, {"Arc#T1 - c#_2.txt", 1}}},
    };
    for (const exporting::testing::SplitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + (c.split ? " split" : " whole"));
        folder_.clear();
        form_.reset();
        station_.reset();
        TForm1& form = open({{L"T1", L"c", valuesFrom(c.rows)}});
        form.CheckBox_SplitFiles.setChecked(c.split);
        select({L"Arc\\T1 - c"});
        form.Button_Export.setFocus();

        DuringRun during;
        during.form = &form;
        during.folder = dir();
        g_during = &during;
        const UINT_PTR timer = SetTimer(nullptr, 0, 100, observe);
        clickExport();
        KillTimer(nullptr, timer);
        g_during = nullptr;

        EXPECT_TRUE(dialogs_.boxes.empty());
        EXPECT_GT(during.ticks, 0) << "the window took no messages during the run";
        EXPECT_TRUE(during.panelShown);
        EXPECT_TRUE(during.focusOffTheRow);
        EXPECT_TRUE(during.requestOutOfReach);
        EXPECT_TRUE(during.othersMayRead);
        EXPECT_TRUE(during.othersMayNotWrite);
        EXPECT_GT(during.filesTried, 0);
        EXPECT_EQ(during.writeError, ERROR_SHARING_VIOLATION);
        // The bar follows the time stamps through the window: it moves on and never back.
        EXPECT_TRUE(std::is_sorted(during.positions.begin(), during.positions.end()));
        EXPECT_EQ(form.CheckBox_SplitFiles.checked(), c.split) << "a key reached the covered check box";

        int row = 1;
        std::vector<std::string> names;
        for (const auto& [name, count] : c.files) {
            names.push_back(name);
            const std::vector<std::string> got = linesOf(dir() / name);
            ASSERT_EQ(got.size(), static_cast<size_t>(count) + 1) << name;
            EXPECT_EQ(got.front().substr(0, 1), "\"") << name << " starts with the header";
            EXPECT_EQ(got[1].substr(0, got[1].find(' ')), std::to_string(row)) << name;
            row += count;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(files(), names);

        expectIdle();
        EXPECT_EQ(form.StatusBar.panelText(2), L"1 / 1");
        EXPECT_EQ(form.ProgressBar1.maximum(), 1);
        EXPECT_EQ(form.ProgressBar1.position(), 1);
        EXPECT_EQ(form.ProgressBar2.maximum(), exporting::kEntrySteps);
        EXPECT_EQ(form.ProgressBar2.position(), exporting::kEntrySteps);
        EXPECT_TRUE(form.Button_Export.focused());
    }
}

TEST_F(ExportClick, EveryEntryInListOrderEndingAt12Of12) {
    TForm1& form = open({{L"Empty", L"none", {}}, {L"T1", L"c", valuesFrom(5)}});

    // An empty list starts nothing.
    clickExport();
    EXPECT_EQ(form.StatusBar.panelText(2), L"");
    EXPECT_TRUE(files().empty());

    // The entry without rows leaves no file; the same entry eleven times writes one file.
    std::vector<std::wstring> entries{L"Arc\\Empty - none"};
    entries.resize(12, L"Arc\\T1 - c");
    select(entries);
    clickExport();
    EXPECT_TRUE(dialogs_.boxes.empty());
    EXPECT_EQ(files(), std::vector<std::string>{"Arc#T1 - c.txt"});
    EXPECT_EQ(linesOf(dir() / "Arc#T1 - c.txt").size(), 6u);
    EXPECT_EQ(form.StatusBar.panelText(2), L"12 / 12");
    EXPECT_EQ(form.ProgressBar1.position(), 12);
    expectIdle();
    EXPECT_FALSE(form.closed());
}

TEST_F(ExportClick, ACloseRequestDuringARunTakesEffectWhenTheRunHasEnded) {
    TForm1& form = open({{L"T1", L"c", valuesFrom(5)}, {L"T2", L"d", valuesFrom(7)}});
    select({L"Arc\\T1 - c", L"Arc\\T2 - d", L"Arc\\T1 - c"});
    // The close request waits in the queue behind the click; the run's first pass takes it.
    const POINT p = ui::testing::centre(form.Button_Export);
    PostMessageW(form.Button_Export.handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    PostMessageW(form.Button_Export.handle(), WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    PostMessageW(form.handle(), WM_CLOSE, 0, 0);
    ui::testing::pump();

    EXPECT_EQ(form.StatusBar.panelText(2), L"3 / 3") << "the run went on to its last entry";
    EXPECT_EQ(files(), (std::vector<std::string>{"Arc#T1 - c.txt", "Arc#T2 - d.txt"}));
    EXPECT_TRUE(form.closed());
    EXPECT_TRUE(ui::terminated());
    EXPECT_EQ(ui::runMessageLoop(), 0) << "the program ends at once";
}

// A close request during a run that fails: the error box comes up over the window and waits for the
// user, and once it is answered the program ends. The request comes in a pass of the run before the
// failure, while the box is up, or lies in the queue when the run fails (a key the user pressed while
// the provider held the window): the run takes it before the box, which would take the keys instead.
TEST_F(ExportClick, ACloseRequestDuringARunThatFailsTakesEffectOnceTheErrorIsAnswered) {
    enum class When { RunsPass, BoxUp, QueuedAtFailure };
    const struct {
        When when;
        const char* what;
    } cases[] = {
        {When::RunsPass, "in a pass of the run"},
        {When::BoxUp, "while the box is up"},
        {When::QueuedAtFailure, "Alt+F4 waiting when the run fails"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        folder_.clear();
        form_.reset();
        station_.reset();
        TForm1& form = open({{L"A", L"first", valuesFrom(10)}, {L"B", L"second", valuesFrom(20)}});
        select({L"Arc\\A - first", L"Arc\\B - second"});
        dialogs_.boxes.clear();
        struct {
            bool shown = false, closed = true, quitWaiting = true, inputWaiting = true, terminated = true;
        } up;
        dialogs_.whileBoxIsUp = [&] {
            MSG m;
            if (c.when == When::BoxUp) {
                PostMessageW(form.handle(), WM_CLOSE, 0, 0);
                ui::testing::pump(); // as the box's own loop does
            }
            up.shown = IsWindowVisible(form.handle()) != FALSE;
            up.closed = form.closed();
            up.terminated = ui::terminated();
            up.quitWaiting = PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
            up.inputWaiting = PeekMessageW(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE) ||
                              PeekMessageW(&m, nullptr, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_NOREMOVE);
        };
        if (c.when == When::QueuedAtFailure)
            form.Edit_Export_Path.setText((dir() / "missing").wstring()); // the first file fails at once
        else
            platform::faults::arm(Point::FileCreate, 2, 3);
        const POINT p = ui::testing::centre(form.Button_Export);
        PostMessageW(form.Button_Export.handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        PostMessageW(form.Button_Export.handle(), WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        if (c.when == When::RunsPass) PostMessageW(form.handle(), WM_CLOSE, 0, 0);
        // Alt held (bit 29), F4: the system makes it the window's close command.
        if (c.when == When::QueuedAtFailure) PostMessageW(form.handle(), WM_SYSKEYDOWN, VK_F4, (1 << 29) | 1);
        ui::testing::pump();
        platform::faults::disarmAll();

        ASSERT_EQ(dialogs_.boxes.size(), 1u);
        EXPECT_EQ(platform::toAnsi(dialogs_.boxes[0].box.text).substr(0, 17), "Invalid filename.");
        EXPECT_TRUE(up.shown) << "the window stays behind the box";
        EXPECT_FALSE(up.closed);
        EXPECT_FALSE(up.terminated);
        EXPECT_FALSE(up.quitWaiting) << "a quit ends the box's loop: the box would vanish unanswered";
        EXPECT_FALSE(up.inputWaiting) << "the box would take the close request";
        EXPECT_TRUE(form.closed());
        EXPECT_TRUE(ui::terminated());
        EXPECT_EQ(ui::runMessageLoop(), 0) << "the program ends at once";
    }
    dialogs_.whileBoxIsUp = nullptr;
}

// Presses Escape once, during the run's second entry, on whatever has the focus.
struct EscapeDuringRun {
    TForm1* form = nullptr;
    bool pressed = false;
};
EscapeDuringRun* g_escape = nullptr;

void CALLBACK pressEscape(HWND, UINT, UINT_PTR, DWORD) {
    EscapeDuringRun& e = *g_escape;
    if (e.pressed || e.form->StatusBar.panelText(2) != L"2 / 3" || e.form->ProgressBar2.position() == 0)
        return;
    e.pressed = true;
    const HWND focus = GetFocus() ? GetFocus() : e.form->handle();
    PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageW(focus, WM_KEYUP, VK_ESCAPE, (1u << 30) | (1u << 31) | 1);
}

// Escape during a run asks whether to stop it. Yes ends the run after the current row, as an error
// would but without an error box: the file being written goes, an earlier file of its name stays as it
// was, the file finished before stays, the entries after it are not exported, and the window is idle
// again. No lets the run go on to its end.
TEST_F(ExportClick, EscapeAsksWhetherToStopTheRunAndYesEndsItAfterTheCurrentRow) {
    constexpr int kLong = 300000;
    TForm1& form = open({{L"A", L"first", valuesFrom(10)}, {L"B", L"second", valuesFrom(kLong)}});
    select({L"Arc\\A - first", L"Arc\\B - second", L"Arc\\A - first"});

    // Without a run, Escape asks nothing.
    form.Button_Export.setFocus();
    ui::testing::key(VK_ESCAPE);
    EXPECT_TRUE(dialogs_.questions.empty());

    const struct {
        bool yes;
        const wchar_t* panel;
    } cases[] = {{true, L"2 / 3"}, {false, L"3 / 3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yes ? "Yes" : "No");
        folder_.clear();
        std::ofstream(dir() / "Arc#B - second.txt", std::ios::binary) << "earlier\r\n";
        dialogs_.questions.clear();
        dialogs_.answerYes = c.yes;
        EscapeDuringRun escape{&form};
        g_escape = &escape;
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, pressEscape);
        clickExport();
        KillTimer(nullptr, timer);
        g_escape = nullptr;

        ASSERT_TRUE(escape.pressed) << "the run ended before Escape could be pressed";
        ASSERT_EQ(dialogs_.questions.size(), 1u);
        EXPECT_EQ(dialogs_.questions[0].text, L"Stop the export?");
        EXPECT_EQ(dialogs_.questions[0].title, ui::applicationTitle());
        EXPECT_EQ(dialogs_.questions[0].owner, form.handle());
        EXPECT_TRUE(dialogs_.boxes.empty()) << "a stop is no error";
        EXPECT_EQ(files(), (std::vector<std::string>{"Arc#A - first.txt", "Arc#B - second.txt"}));
        EXPECT_EQ(linesOf(dir() / "Arc#A - first.txt").size(), 11u);
        EXPECT_EQ(form.StatusBar.panelText(2), c.panel);
        if (c.yes) {
            EXPECT_LT(form.ProgressBar2.position(), kLong) << "the run went on after Yes";
            EXPECT_EQ(linesOf(dir() / "Arc#B - second.txt"), std::vector<std::string>{"earlier"});
        } else {
            EXPECT_EQ(linesOf(dir() / "Arc#B - second.txt").size(), static_cast<size_t>(kLong) + 1);
        }
        expectIdle();
        EXPECT_FALSE(form.closed());
    }
}

// Escape pressed while the provider held the window, and read once the run has failed: there is
// nothing left to stop, and only the error is shown.
TEST_F(ExportClick, AnEscapeWaitingWhenTheRunFailsAsksNothing) {
    TForm1& form = open({{L"A", L"first", valuesFrom(10)}});
    select({L"Arc\\A - first"});
    form.Edit_Export_Path.setText((dir() / "missing").wstring());
    const POINT p = ui::testing::centre(form.Button_Export);
    PostMessageW(form.Button_Export.handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    PostMessageW(form.Button_Export.handle(), WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    PostMessageW(form.handle(), WM_KEYDOWN, VK_ESCAPE, 1);
    ui::testing::pump();
    EXPECT_TRUE(dialogs_.questions.empty());
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(platform::toAnsi(dialogs_.boxes[0].box.text).substr(0, 17), "Invalid filename.");
    expectIdle();
}

struct InjectedCase {
    Point point;
    unsigned long code;
    const char* cause;
};

// Three entries: the first completes, the second fails at its file, leaving an earlier file of its
// name as it was, the third is not exported.
TEST_F(ExportClick, AnInjectedFileFailureEndsTheRunShowsWhatFailedAndLeavesOnlyWholeFiles) {
    const InjectedCase cases[] = {
        {Point::FileCreate, 3, "Invalid filename"}, {Point::FileCreate, 5, "File access denied"},
        {Point::FileCreate, 32, "I/O error 32"},    {Point::FileCreate, 112, "I/O error 112"},
        {Point::FileWrite, 3, "Invalid filename"},  {Point::FileWrite, 5, "File access denied"},
        {Point::FileWrite, 32, "I/O error 32"},     {Point::FileWrite, 112, "I/O error 112"},
        {Point::FileClose, 3, "Invalid filename"},  {Point::FileClose, 5, "File access denied"},
        {Point::FileClose, 32, "I/O error 32"},     {Point::FileClose, 112, "I/O error 112"},
    };
    TForm1& form = open({{L"A", L"first", valuesFrom(10)}, {L"B", L"second", valuesFrom(20)}});
    select({L"Arc\\A - first", L"Arc\\B - second", L"Arc\\A - first"});
    for (const InjectedCase& c : cases) {
        SCOPED_TRACE(std::string("point ") + std::to_string(static_cast<int>(c.point)) + " code " +
                     std::to_string(c.code));
        folder_.clear();
        std::ofstream(dir() / "Arc#B - second.txt", std::ios::binary) << "earlier\r\n";
        dialogs_.boxes.clear();
        platform::faults::arm(c.point, 2, c.code);
        clickExport();
        platform::faults::disarmAll();

        ASSERT_EQ(dialogs_.boxes.size(), 1u);
        EXPECT_EQ(platform::toAnsi(dialogs_.boxes[0].box.text),
                  std::string(c.cause) + ". File: " + exported("Arc#B - second.txt") +
                      ". Entry: Arc\\B - second.");
        EXPECT_EQ(files(), (std::vector<std::string>{"Arc#A - first.txt", "Arc#B - second.txt"}));
        EXPECT_EQ(linesOf(dir() / "Arc#A - first.txt").size(), 11u);
        EXPECT_EQ(linesOf(dir() / "Arc#B - second.txt"), std::vector<std::string>{"earlier"});
        EXPECT_EQ(form.StatusBar.panelText(2), L"2 / 3")
            << "the entries after the failing one are not exported";
        expectIdle();
    }
}

// Failures the system itself reports under Wine: a missing folder, a folder where the file would be,
// and a file that another program holds open for writing (whose content must stay).
TEST_F(ExportClick, RealFileFailuresEndTheRunAndLeaveWhatWasThere) {
    TForm1& form = open({{L"A", L"first", valuesFrom(10)}});
    select({L"Arc\\A - first"});
    const fs::path target = dir() / "Arc#A - first.txt";

    form.Edit_Export_Path.setText((dir() / "missing").wstring());
    clickExport();
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(platform::toAnsi(dialogs_.boxes[0].box.text),
              "Invalid filename. File: " + platform::toAnsi((dir() / "missing").wstring()) +
                  "\\Arc#A - first.txt. Entry: Arc\\A - first.");
    EXPECT_TRUE(files().empty());
    expectIdle();

    form.Edit_Export_Path.setText(dir().wstring());
    fs::create_directory(target);
    clickExport();
    ASSERT_EQ(dialogs_.boxes.size(), 2u);
    EXPECT_EQ(platform::toAnsi(dialogs_.boxes[1].box.text),
              "File access denied. File: " + exported("Arc#A - first.txt") + ". Entry: Arc\\A - first.");
    EXPECT_TRUE(fs::is_directory(target));
    expectIdle();
    fs::remove(target);

    {
        std::ofstream(target, std::ios::binary) << "held";
        HANDLE held = CreateFileW(target.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        clickExport();
        CloseHandle(held);
    }
    ASSERT_EQ(dialogs_.boxes.size(), 3u);
    EXPECT_EQ(platform::toAnsi(dialogs_.boxes[2].box.text),
              "I/O error 32. File: " + exported("Arc#A - first.txt") + ". Entry: Arc\\A - first.");
    std::ifstream in(target, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "held");
    expectIdle();
}

TEST(FolderBrowser, AChosenFolderReplacesTheExportPathAndCancelLeavesIt) {
    ui::testing::RecordingDialogs dialogs;
    TForm1 form{96};
    form.setState(TForm1::State::Expanded);
    dialogs.folderAnswer = L"D:\\Exports\\Plant";
    ui::testing::click(form.SpeedButton_SelecrDirectory);
    EXPECT_EQ(form.Edit_Export_Path.text(), L"D:\\Exports\\Plant");
    dialogs.folderAnswer = L"";
    ui::testing::click(form.SpeedButton_SelecrDirectory);
    EXPECT_EQ(form.Edit_Export_Path.text(), L"D:\\Exports\\Plant");
    EXPECT_EQ(dialogs.instructions, (std::vector<std::wstring>{L"Select Directory", L"Select Directory"}));
}

} // namespace
} // namespace app
