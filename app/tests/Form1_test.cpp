// Form1 read back from the real window: every control, the window's settings, tab order, the three
// states and the scaling to a finer screen.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <string>
#include <vector>

#include "app/ExportView.h"
#include "app/Unit1.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Regional.h"
#include "platform/tests/CivilTimes.h"
#include "ui/tests/Testing.h"

namespace app {
namespace {

// Reads the window's class name into a zeroed 64-character buffer. A longer name comes back cut
// short, and a failed call leaves an empty string, which then matches no class in the design
// table.
std::wstring className(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

// Asks the control for the font it was given through WM_GETFONT and reads that font's LOGFONTW.
// The struct starts zeroed, so when no usable font handle comes back its height is 0 and its face
// name empty, and the font checks below fail rather than read garbage.
LOGFONTW fontOf(HWND hwnd) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font;
}

// Measures the control's caption, at most 63 characters, in the control's own font. The font is
// selected into the control's device context and the old object is put back before the context is
// released. The label rows of the design table compare their width and height with this
// measurement.
SIZE textSize(HWND hwnd) {
    wchar_t text[64] = {};
    const int n = GetWindowTextW(hwnd, text, 64);
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text, n, &size);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return size;
}

// Returns the raw style bits. Callers mask them with a table's styleMask, so only the bits a row
// names are compared.
DWORD style(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
}

// Gives the design name of the wrapper control behind a handle, or else the window class in
// parentheses. Failure messages and tab cycles can then name windows the form does not wrap.
std::string nameOf(HWND hwnd) {
    ui::Control* c = ui::Control::fromHandle(hwnd);
    return c ? c->name() : "(" + platform::toAnsi(className(hwnd)) + ")";
}

// Each test gets a fresh form built for 96 dpi. Members are built in declaration order and
// destroyed in reverse, so the recording dialogs exist before the form is created and outlive it.
class Form1Test : public ::testing::Test {
  protected:
    // Throws instead of returning null. A misspelt name in a table then fails the test instead of
    // being dereferenced.
    ui::Control& control(const char* name) {
        ui::Control* c = form.find(name);
        if (!c) throw std::runtime_error(std::string("no control ") + name);
        return *c;
    }
    ui::testing::RecordingDialogs dialogs;
    TForm1 form{96};
};

// The table is written out by hand. It is checked against what the real windows report: class,
// parent, place, caption, style bits, visibility, enabled state, font weight and font size.
TEST_F(Form1Test, EveryControlStandsWhereTheDesignPutsIt) {
    // The design, read independently of the form's own table.
    const struct {
        const char* name;
        const wchar_t* windowClass;
        const char* parent;
        ui::Rect place;
        // Rows for the pickers and the status bar leave this null, and their caption is not
        // compared.
        const wchar_t* text; // null where the window text is not a caption
        bool visible;
        bool bold;
        // The mask picks the style bits to compare, and styleBits is what they must equal; a zero
        // mask checks nothing. For example, the start date picker has mask DTS_TIMEFORMAT and bits
        // 0, so it must be a date picker, while the two time pickers must have that bit set.
        DWORD styleMask;
        DWORD styleBits;
        // Defaults to true. Only the four step controls of the output group set it to false.
        bool enabled = true;
    } design[] = {
        // clang-format off
        {"GroupBox2", L"TarvelloGroupBox", nullptr, {0, 0, 526, 49}, L"", true, false, 0, 0},
        {"Label1", L"Static", "GroupBox2", {14, 18, 45, 13}, L"Project:", true, true, 0, 0},
        {"ComboBox_Arcives", L"ComboBox", "GroupBox2", {72, 16, 369, 21}, L"", true, false, CBS_DROPDOWNLIST | CBS_SORT, CBS_DROPDOWNLIST},
        {"Button_Connect", L"Button", "GroupBox2", {446, 16, 75, 20}, L"Connect", true, false, 0, 0},
        {"GroupBox1", L"TarvelloGroupBox", nullptr, {0, 49, 526, 387}, L"", false, false, 0, 0},
        {"Label2", L"Static", "GroupBox1", {12, 18, 54, 13}, L"Archives:", true, true, 0, 0},
        {"Label3", L"Static", "GroupBox1", {19, 334, 71, 13}, L"Export Path:", true, true, 0, 0},
        {"Label11", L"Static", "GroupBox1", {252, 18, 87, 13}, L"Selected Tags:", true, true, 0, 0},
        {"SpeedButton_SelecrDirectory", L"Button", "GroupBox1", {368, 331, 40, 21}, L"...", true, false, BS_FLAT | WS_TABSTOP, BS_FLAT},
        {"ListBox_Selected_Tags", L"ListBox", "GroupBox1", {248, 40, 273, 169}, L"", true, false, LBS_MULTIPLESEL | LBS_EXTENDEDSEL | LBS_SORT | LBS_NOTIFY | WS_HSCROLL, LBS_NOTIFY | WS_HSCROLL},
        {"TreeView_Tag_Logging", L"SysTreeView32", "GroupBox1", {8, 40, 225, 273}, L"", true, false, TVS_EDITLABELS | TVS_SHOWSELALWAYS, TVS_SHOWSELALWAYS},
        {"Edit_Export_Path", L"Edit", "GroupBox1", {96, 331, 265, 21}, L"C:\\", true, false, 0, 0},
        {"Button_Export", L"Button", "GroupBox1", {440, 331, 81, 21}, L"EXPORT >>", true, false, 0, 0},
        {"ListBox1", L"ListBox", "GroupBox1", {96, 40, 137, 113}, L"", false, false, 0, 0},
        {"GroupBox_TZ", L"TarvelloGroupBox", "GroupBox1", {248, 208, 273, 105}, L" GMT 00:00  ", true, false, 0, 0},
        {"Label7", L"Static", "GroupBox_TZ", {18, 23, 63, 13}, L"Start Time:", true, true, 0, 0},
        {"Label10", L"Static", "GroupBox_TZ", {180, 72, 7, 13}, L"x", true, true, 0, 0},
        {"DateTimePicker_Start_Date", L"SysDateTimePick32", "GroupBox_TZ", {112, 20, 81, 21}, nullptr, true, false, DTS_TIMEFORMAT, 0},
        {"RadioButton_EndTime", L"Button", "GroupBox_TZ", {16, 46, 113, 17}, L"End Time:", true, true, BS_TYPEMASK, BS_AUTORADIOBUTTON},
        {"DateTimePicker_End_Date", L"SysDateTimePick32", "GroupBox_TZ", {112, 44, 81, 22}, nullptr, true, false, DTS_TIMEFORMAT, 0},
        {"RadioButton_TimeRange", L"Button", "GroupBox_TZ", {16, 71, 113, 17}, L"Time Range:", true, true, BS_TYPEMASK, BS_AUTORADIOBUTTON},
        {"ComboBox_Range_Type", L"ComboBox", "GroupBox_TZ", {192, 68, 73, 21}, L"Day", true, false, CBS_DROPDOWNLIST | CBS_SORT, CBS_DROPDOWNLIST},
        {"DateTimePicker_Start_Time", L"SysDateTimePick32", "GroupBox_TZ", {192, 20, 73, 21}, nullptr, true, false, DTS_TIMEFORMAT, DTS_TIMEFORMAT},
        {"DateTimePicker_End_Time", L"SysDateTimePick32", "GroupBox_TZ", {192, 44, 73, 22}, nullptr, true, false, DTS_TIMEFORMAT, DTS_TIMEFORMAT},
        {"SpinEdit_x_Factor", L"Edit", "GroupBox_TZ", {112, 69, 65, 22}, L"1", true, false, 0, 0},
        {"CheckBox_SplitFiles", L"Button", "GroupBox1", {265, 314, 97, 17}, L"Split Files", true, true, BS_TYPEMASK, BS_AUTOCHECKBOX},
        {"Button_Output", L"Button", "GroupBox1", {393, 314, 128, 16}, L"Files and values >>", true, false, BS_TYPEMASK, BS_PUSHBUTTON},
        {"GroupBox_Export", L"TarvelloGroupBox", "GroupBox1", {8, 313, 513, 49}, L" Export... ", false, false, 0, 0},
        {"ProgressBar1", L"msctls_progress32", "GroupBox_Export", {8, 13, 497, 17}, L"", true, false, 0, 0},
        {"ProgressBar2", L"msctls_progress32", "GroupBox_Export", {8, 33, 497, 12}, L"", true, false, 0, 0},
        {"StatusBar", L"msctls_statusbar32", nullptr, {0, 417, 526, 19}, nullptr, false, false, SBARS_SIZEGRIP, 0},
        {"GroupBox_Output", L"TarvelloGroupBox", "GroupBox1", {8, 363, 513, 74}, L" Files and values ", false, false, 0, 0},
        {"Label_Format", L"Static", "GroupBox_Output", {12, 20, 48, 13}, L"Format:", true, true, 0, 0},
        {"ComboBox_Format", L"ComboBox", "GroupBox_Output", {72, 17, 193, 21}, L"Text files", true, false, CBS_DROPDOWNLIST | CBS_SORT, CBS_DROPDOWNLIST},
        {"CheckBox_Quality", L"Button", "GroupBox_Output", {280, 19, 113, 17}, L"Quality codes", true, true, BS_TYPEMASK, BS_AUTOCHECKBOX},
        {"Label_Values", L"Static", "GroupBox_Output", {12, 48, 48, 13}, L"Values:", true, true, 0, 0},
        {"RadioButton_AllValues", L"Button", "GroupBox_Output", {72, 47, 41, 17}, L"All", true, true, BS_TYPEMASK, BS_AUTORADIOBUTTON},
        {"RadioButton_Step", L"Button", "GroupBox_Output", {118, 47, 58, 17}, L"Every", true, true, BS_TYPEMASK, BS_AUTORADIOBUTTON},
        // Usable with "Every" only.
        {"SpinEdit_Step", L"Edit", "GroupBox_Output", {180, 45, 49, 22}, L"1", true, false, 0, 0, false},
        {"ComboBox_Step_Unit", L"ComboBox", "GroupBox_Output", {233, 45, 72, 21}, L"Hours", true, false, CBS_DROPDOWNLIST | CBS_SORT, CBS_DROPDOWNLIST, false},
        {"ComboBox_Aggregate", L"ComboBox", "GroupBox_Output", {310, 45, 77, 21}, L"Average", true, false, CBS_DROPDOWNLIST | CBS_SORT, CBS_DROPDOWNLIST, false},
        {"CheckBox_Interpolated", L"Button", "GroupBox_Output", {396, 47, 105, 17}, L"Interpolated", true, true, BS_TYPEMASK, BS_AUTOCHECKBOX, false},
        // clang-format on
    };
    // Makes the table complete: a control added to the form without a row here fails before any
    // row is checked.
    ASSERT_EQ(form.controls().size(), std::size(design));
    for (const auto& d : design) {
        SCOPED_TRACE(d.name);
        ui::Control& c = control(d.name);
        const HWND h = c.handle();
        // Class names are compared without regard to case.
        EXPECT_EQ(_wcsicmp(className(h).c_str(), d.windowClass), 0) << platform::toAnsi(className(h));
        // A null parent in the table means the control sits directly on the form.
        EXPECT_EQ(GetParent(h), d.parent ? control(d.parent).handle() : form.handle());
        const ui::Rect at = c.bounds();
        if (c.kind() == ui::Kind::Label) {
            // Labels size themselves to their text in the font the system gives. One that is wider than
            // its place keeps its right edge instead of its left.
            const int right = d.place.left + d.place.width;
            // Worked example: Label3 is placed at left 19 with width 71, so its right edge is 90.
            // If its bold text measures 75 pixels, the label must start at 15; if it measures 60,
            // it must start at 19.
            EXPECT_EQ(at.left, at.width > d.place.width ? right - at.width : d.place.left);
            EXPECT_EQ(at.top, d.place.top);
            // Both the width and the height must equal the measured extent of the caption exactly,
            // so a label never clips its text.
            EXPECT_EQ(at.width, textSize(h).cx);
            EXPECT_EQ(at.height, textSize(h).cy);
        } else {
            // Every other control must stand exactly at its design place. The streamed numbers
            // show the actual rectangle when it does not.
            EXPECT_EQ(at, d.place) << at.left << "," << at.top << "," << at.width << "," << at.height;
        }
        if (d.text) {
            EXPECT_EQ(c.text(), d.text) << platform::toAnsi(c.text());
        }
        // Reads WS_VISIBLE on the control itself, not whether its parents are shown. That is why
        // GroupBox1 is hidden by its own style while the rows for its children are visible.
        EXPECT_EQ((style(h) & WS_VISIBLE) != 0, d.visible);
        EXPECT_EQ(c.enabled(), d.enabled);
        EXPECT_EQ(style(h) & d.styleMask, d.styleBits);
        const LOGFONTW font = fontOf(h);
        // Bold means a weight of at least FW_BOLD. The table expects it on the labels, radio
        // buttons and check boxes, and on nothing else.
        EXPECT_EQ(font.lfWeight >= FW_BOLD, d.bold);
        // A negative lfHeight is the character height in pixels. Pickers may shrink it as far as
        // -9, while every other control must use exactly -11.
        if (c.kind() == ui::Kind::DatePicker || c.kind() == ui::Kind::TimePicker) {
            // A picker may draw in a smaller size of the window font, to show its whole value.
            EXPECT_LE(font.lfHeight, -9);
            EXPECT_GE(font.lfHeight, -11);
        } else {
            EXPECT_EQ(font.lfHeight, -11);
        }
        EXPECT_STREQ(font.lfFaceName, L"MS Sans Serif");
    }

    // What the table's settings column holds beyond styles.
    EXPECT_EQ(form.ComboBox_Range_Type.count(), 3);
    EXPECT_EQ(form.ComboBox_Range_Type.item(0), L"Minute");
    EXPECT_EQ(form.ComboBox_Range_Type.item(1), L"Hour");
    EXPECT_EQ(form.ComboBox_Range_Type.selected(), 2);
    EXPECT_EQ(form.ComboBox_Arcives.count(), 0);
    EXPECT_TRUE(form.RadioButton_TimeRange.checked());
    EXPECT_FALSE(form.RadioButton_EndTime.checked());
    EXPECT_FALSE(form.CheckBox_SplitFiles.checked());
    EXPECT_EQ(form.CheckBox_SplitFiles.hint(), L"If number of values more than 65000");
    // TVM_GETINDENT gives the tree's indent per level in pixels.
    EXPECT_EQ(SendMessageW(form.TreeView_Tag_Logging.handle(), TVM_GETINDENT, 0, 0), 19);
    // A limit of two characters matches the spin range of 0 to 99 checked below.
    EXPECT_EQ(SendMessageW(form.SpinEdit_x_Factor.handle(), EM_GETLIMITTEXT, 0, 0), 2);
    EXPECT_EQ(form.SpinEdit_x_Factor.value(), 1);
    EXPECT_EQ(form.SpinEdit_x_Factor.minimum(), 0);
    EXPECT_EQ(form.SpinEdit_x_Factor.maximum(), 99);
    // FormCreate: entries can be scrolled sideways up to 500 pixels.
    EXPECT_EQ(form.ListBox_Selected_Tags.horizontalExtent(), 500);

    // The output group: what a user who never touches it had before, text files of every value.
    const struct {
        // A reference, so the loop below reads the form's own combo boxes and not copies.
        const ui::ComboBox& list;
        std::vector<std::wstring> items;
        int selected;
    } lists[] = {
        {form.ComboBox_Format, {L"Text files", L"CSV files", L"One CSV file, tags side by side"}, 0},
        {form.ComboBox_Step_Unit, {L"Seconds", L"Minutes", L"Hours", L"Days"}, 2},
        {form.ComboBox_Aggregate,
         {L"First", L"Last", L"Minimum", L"Maximum", L"Average", L"Sum", L"Count"},
         4},
    };
    // Reads every item in order and compares the whole list, then the selection. Index 2 of the
    // step units is "Hours" and index 4 of the aggregates is "Average", matching the captions in
    // the design table.
    for (const auto& l : lists) {
        SCOPED_TRACE(l.list.name());
        std::vector<std::wstring> items;
        for (int i = 0; i < l.list.count(); ++i)
            items.push_back(l.list.item(i));
        EXPECT_EQ(items, l.items);
        EXPECT_EQ(l.list.selected(), l.selected);
    }
    EXPECT_TRUE(form.RadioButton_AllValues.checked());
    EXPECT_FALSE(form.RadioButton_Step.checked());
    EXPECT_FALSE(form.CheckBox_Quality.checked());
    EXPECT_FALSE(form.CheckBox_Interpolated.checked());
    EXPECT_EQ(form.CheckBox_Quality.hint(), L"Each value's quality code after it");
    EXPECT_EQ(form.CheckBox_Interpolated.hint(),
              L"Over the line through the values, a value for every period");
    // Three characters match the step's range of 1 to 999.
    EXPECT_EQ(SendMessageW(form.SpinEdit_Step.handle(), EM_GETLIMITTEXT, 0, 0), 3);
    EXPECT_EQ(form.SpinEdit_Step.minimum(), 1);
    EXPECT_EQ(form.SpinEdit_Step.maximum(), 999);
}

TEST_F(Form1Test, TheWindowHasAFixedBorderAndItsDesignSize) {
    const HWND h = form.handle();
    wchar_t caption[64] = {};
    GetWindowTextW(h, caption, 64);
    EXPECT_STREQ(caption, L"Tarvello");
    // Of these five bits only the minimize box, the system menu and the caption may be set.
    // Without a thick frame the border cannot be dragged, and without a maximize box the window
    // cannot be maximized.
    EXPECT_EQ(style(h) & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_SYSMENU | WS_CAPTION),
              static_cast<DWORD>(WS_MINIMIZEBOX | WS_SYSMENU | WS_CAPTION));
    RECT client, outer;
    GetClientRect(h, &client);
    GetWindowRect(h, &outer);
    EXPECT_EQ(client.right, 526);
    EXPECT_EQ(client.bottom, 436);
    // The window's outer top-left corner must be at these screen coordinates.
    EXPECT_EQ(outer.left, 589);
    EXPECT_EQ(outer.top, 173);
    // Face colour of buttons.
    EXPECT_EQ(GetClassLongPtrW(h, GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
    EXPECT_EQ(fontOf(h).lfHeight, -11);
}

TEST_F(Form1Test, StatusBarHasThreeCentredPanels) {
    const HWND bar = form.StatusBar.handle();
    int edges[4] = {};
    // A count of 4 allows up to four right edges to be read back, and the return value is the
    // number of parts.
    ASSERT_EQ(SendMessageW(bar, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(edges)), 3);
    EXPECT_EQ(edges[0], 50);
    EXPECT_EQ(edges[1], 100);
    // An edge of -1 makes the last part reach the bar's right end.
    EXPECT_EQ(edges[2], -1); // the last panel takes the rest of the bar
    const wchar_t* expected[] = {L"", L"0", L""};
    for (int i = 0; i < 3; ++i) {
        wchar_t raw[64] = {};
        SendMessageW(bar, SB_GETTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(raw));
        // In a status bar part, text that begins with a single tab is drawn centred. panelText is
        // expected to give the text without that tab.
        EXPECT_EQ(raw[0], L'\t') << "panel " << i << " is not centred";
        EXPECT_EQ(form.StatusBar.panelText(i), expected[i]);
    }
    // What a run writes there, read from the control itself: centred, as the others.
    FormExportView(form).entryStarted(3, 12);
    wchar_t raw[64] = {};
    SendMessageW(bar, SB_GETTEXTW, 2, reinterpret_cast<LPARAM>(raw));
    EXPECT_STREQ(raw, L"\t3 / 12");
}

TEST_F(Form1Test, TheThreeStates) {
    form.show();
    const struct {
        TForm1::State state;
        int outerHeight;
        bool main, statusBar, exportPanel; // shown
        bool projectRow, settings; // enabled; settings: the tree, the list, the time and output groups
    } states[] = {
        {TForm1::State::Collapsed, 78, false, false, false, true, true},
        {TForm1::State::Expanded, 463, true, true, false, false, true},
        {TForm1::State::Exporting, 463, true, true, true, false, false},
        {TForm1::State::Expanded, 463, true, true, false, false, true},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(static_cast<int>(s.state));
        form.setState(s.state);
        ui::testing::pump();
        EXPECT_EQ(form.outerHeight(), s.outerHeight);
        EXPECT_TRUE(form.GroupBox2.visible());
        EXPECT_EQ(form.GroupBox1.visible(), s.main);
        EXPECT_EQ(form.StatusBar.visible(), s.statusBar);
        EXPECT_EQ(form.GroupBox_Export.visible(), s.exportPanel);
        // The project row can be used only while the window is collapsed; once it is expanded or
        // exporting, the combo box and Connect are disabled.
        EXPECT_EQ(form.ComboBox_Arcives.enabled(), s.projectRow);
        EXPECT_EQ(form.Button_Connect.enabled(), s.projectRow);
        EXPECT_EQ(form.TreeView_Tag_Logging.enabled(), s.settings);
        EXPECT_EQ(form.ListBox_Selected_Tags.enabled(), s.settings);
        EXPECT_EQ(form.GroupBox_TZ.enabled(), s.settings);
        EXPECT_EQ(form.GroupBox_Output.enabled(), s.settings);
        // Disabling the time and output groups leaves their controls looking as usual.
        EXPECT_TRUE(form.SpinEdit_x_Factor.enabled());
        EXPECT_TRUE(form.ComboBox_Format.enabled());
    }

    // Expanded, the status bar lies along the bottom and the main group fills what is above it.
    RECT client;
    GetClientRect(form.handle(), &client);
    const ui::Rect bar = form.StatusBar.bounds();
    // The status bar's bottom edge must lie exactly on the client area's bottom edge.
    EXPECT_EQ(bar.top + bar.height, client.bottom);
    EXPECT_EQ(bar.height, 19);
    // The main group starts at 49, below the project row, and ends where the status bar begins.
    EXPECT_EQ(form.GroupBox1.bounds(), (ui::Rect{0, 49, 526, bar.top - 49}));
}

// The controls of the window's design, without what it offers beyond: "Files and values >>" and its
// group.
const char* const kDesignedControls[] = {
    // clang-format off
    "GroupBox2", "Label1", "ComboBox_Arcives", "Button_Connect", "GroupBox1", "Label2", "Label3", "Label11",
    "SpeedButton_SelecrDirectory", "ListBox_Selected_Tags", "TreeView_Tag_Logging", "Edit_Export_Path",
    "Button_Export", "ListBox1", "GroupBox_TZ", "Label7", "Label10", "DateTimePicker_Start_Date",
    "RadioButton_EndTime", "DateTimePicker_End_Date", "RadioButton_TimeRange", "ComboBox_Range_Type",
    "DateTimePicker_Start_Time", "DateTimePicker_End_Time", "SpinEdit_x_Factor", "CheckBox_SplitFiles",
    "GroupBox_Export", "ProgressBar1", "ProgressBar2", "StatusBar",
    // clang-format on
};

// True when inner is outer itself or any window below it, since IsChild also matches descendants.
bool within(HWND inner, HWND outer) {
    return inner == outer || IsChild(outer, inner);
}

// Gives the control's rectangle in screen coordinates, frame included, so controls with different
// parents can be compared.
RECT onScreen(const ui::Control& c) {
    RECT r{};
    GetWindowRect(c.handle(), &r);
    return r;
}

// A user who never opens "Files and values" sees the window as designed, sizes included: outer height
// 78 collapsed and 463 expanded, client area 526 x 436 (TheWindowHasAFixedBorderAndItsDesignSize).
// Opened, the window grows by the group below the export row, 75 pixels, in every state but Collapsed,
// and shrinks back once it is closed. Either way no control of the design moves, and none lies under
// the button or the group. Caption and frame take what the system gives them: under Wine without a
// window manager, not the 27 pixels by which 463 exceeds 436.
TEST_F(Form1Test, FilesAndValuesGrowTheWindowOnlyWhileTheyAreShown) {
    RECT designClient;
    GetClientRect(form.handle(), &designClient);
    ASSERT_EQ(designClient.bottom, 436);
    // The frame is the outer height minus the client height, measured before the window is shown.
    // Each case below predicts its client height as the expected outer height minus this frame.
    const int frame = form.outerHeight() - designClient.bottom;
    form.show();
    EXPECT_EQ(form.outerHeight(), 78);
    form.setState(TForm1::State::Expanded);
    ui::testing::pump();
    // The places of the designed controls are recorded once, in the Expanded state with the group
    // hidden, and every case is compared against them.
    std::vector<ui::Rect> designed;
    for (const char* name : kDesignedControls)
        designed.push_back(control(name).bounds());

    const struct {
        bool shown;
        int outerHeight;
        const wchar_t* button;
    } cases[] = {
        {false, 463, L"Files and values >>"},
        {true, 463 + 75, L"Files and values <<"},
        {false, 463, L"Files and values >>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown ? "shown" : "hidden");
        // Clicks only when the group's visibility differs from the case. The first case therefore
        // clicks nothing, the second opens the group and the third closes it.
        if (form.GroupBox_Output.visible() != c.shown) ui::testing::click(form.Button_Output);
        ASSERT_EQ(form.GroupBox_Output.visible(), c.shown);
        EXPECT_EQ(form.Button_Output.text(), c.button);
        EXPECT_EQ(form.outerHeight(), c.outerHeight);
        RECT client;
        GetClientRect(form.handle(), &client);
        EXPECT_EQ(client.right, 526);
        EXPECT_EQ(client.bottom, c.outerHeight - frame);
        // The status bar along the bottom, the main group above it, the output group inside it.
        const int bottom = client.bottom;
        // With the group hidden the client bottom is 436, so the status bar must be {0, 417, 526,
        // 19} and the main group 526 wide by 436 - 68 = 368 high.
        EXPECT_EQ(form.StatusBar.bounds(), (ui::Rect{0, bottom - 19, 526, 19}));
        EXPECT_EQ(form.GroupBox1.bounds(), (ui::Rect{0, 49, 526, bottom - 49 - 19}));
        if (c.shown) {
            const ui::Rect group = form.GroupBox_Output.bounds();
            EXPECT_LE(group.top + group.height, bottom - 49 - 19);
        }
        // The rest stand where the design puts them, clear of the button and of the group.
        for (size_t i = 0; i < std::size(kDesignedControls); ++i) {
            ui::Control& d = control(kDesignedControls[i]);
            SCOPED_TRACE(d.name());
            // The main group and the status bar are left out because they stretch and move with
            // the window's height.
            if (&d != &form.GroupBox1 && &d != &form.StatusBar) {
                EXPECT_EQ(d.bounds(), designed[i]);
            }
            // A hidden control cannot be covered, so only visible ones are checked for overlap.
            if (!d.visible()) continue;
            for (ui::Control* added : {static_cast<ui::Control*>(&form.Button_Output),
                                       static_cast<ui::Control*>(&form.GroupBox_Output)}) {
                // Skips containers of the added control, such as GroupBox1, which naturally
                // enclose it. Their screen rectangles would always intersect.
                if (!added->visible() || within(added->handle(), d.handle())) continue;
                RECT a = onScreen(*added), b = onScreen(d), both{};
                EXPECT_FALSE(IntersectRect(&both, &a, &b)) << added->name() << " covers part of it";
            }
        }

        // A run keeps the height.
        form.setState(TForm1::State::Exporting);
        // Switching to Exporting and back must not undo the growth made by the open group.
        EXPECT_EQ(form.outerHeight(), c.outerHeight);
        form.setState(TForm1::State::Expanded);
        EXPECT_EQ(form.outerHeight(), c.outerHeight);
    }
    // Collapsed, the window is the project row whatever was chosen.
    ui::testing::click(form.Button_Output);
    form.setState(TForm1::State::Collapsed);
    EXPECT_EQ(form.outerHeight(), 78);
}

TEST_F(Form1Test, WhileExportingTheProgressPanelCoversTheExportRowAndTakesItsClicks) {
    form.show();
    form.setState(TForm1::State::Exporting);
    ui::testing::pump();
    // Lives for the rest of the test, so the clicks below go through screen coordinates.
    ui::testing::ScreenInput input(form);
    int clicks = 0;
    form.Button_Export.onClick = [&] { ++clicks; };
    form.SpeedButton_SelecrDirectory.onClick = [&] { ++clicks; };
    form.Button_Output.onClick = [&] { ++clicks; };
    for (ui::Control* c :
         std::vector<ui::Control*>{&form.Label3, &form.Edit_Export_Path, &form.SpeedButton_SelecrDirectory,
                                   &form.Button_Export, &form.CheckBox_SplitFiles, &form.Button_Output}) {
        SCOPED_TRACE(c->name());
        POINT p = ui::testing::centre(*c);
        // ChildWindowFromPointEx takes a point in the parent's client coordinates, so the
        // control's centre is mapped from the control into GroupBox1.
        MapWindowPoints(c->handle(), form.GroupBox1.handle(), &p, 1);
        // Skipping hidden windows, the child found at each covered control's centre must be the
        // export panel.
        EXPECT_EQ(nameOf(ChildWindowFromPointEx(form.GroupBox1.handle(), p, CWP_SKIPINVISIBLE)),
                  "GroupBox_Export");
        ClientToScreen(form.GroupBox1.handle(), &p);
        // Whatever window is topmost there, whether the panel or one of its bars, it must not be
        // the covered control itself.
        EXPECT_NE(WindowFromPoint(p), c->handle());
        ui::testing::clickScreen(p);
    }
    // None of the three click handlers ran, and the check box kept its state, so the panel
    // swallowed all six clicks.
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(form.CheckBox_SplitFiles.checked());

    form.setState(TForm1::State::Expanded);
    ui::testing::pump();
    // Back in Expanded, the same kind of click reaches Export. Its handler only counts, so no
    // export runs.
    POINT p = ui::testing::centre(form.Button_Export);
    ClientToScreen(form.Button_Export.handle(), &p);
    ui::testing::clickScreen(p);
    EXPECT_EQ(clicks, 1);
}

// The "Split Files" tooltip comes up below the check box, over "..." and "EXPORT >>": a click there
// reaches the button under it.
TEST_F(Form1Test, TheSplitFilesTooltipLetsClicksThroughToTheButtonsItCovers) {
    form.show();
    form.setState(TForm1::State::Expanded);
    ui::testing::pump();
    ui::testing::ScreenInput input(form);
    const HWND tip = form.CheckBox_SplitFiles.tooltip();
    ASSERT_NE(tip, nullptr);
    // A delay of 1 ms before the tip appears lets the wait loop below end quickly.
    SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 1);
    int clicks = 0;
    form.Button_Export.onClick = [&] { ++clicks; };
    form.SpeedButton_SelecrDirectory.onClick = [&] { ++clicks; };
    for (ui::Control* target :
         std::vector<ui::Control*>{&form.SpeedButton_SelecrDirectory, &form.Button_Export}) {
        SCOPED_TRACE(target->name());
        // The mouse rests on the check box until the tooltip shows; then it lies over the button.
        POINT box = ui::testing::centre(form.CheckBox_SplitFiles);
        ClientToScreen(form.CheckBox_SplitFiles.handle(), &box);
        SetCursorPos(box.x, box.y);
        INPUT move{};
        move.type = INPUT_MOUSE;
        move.mi.dwFlags = MOUSEEVENTF_MOVE;
        // Sends zero-length mouse moves while the cursor rests on the check box, pumping messages
        // between them so the tooltip's timers can run. The loop gives up after 200 tries of 10
        // ms, about two seconds.
        for (int i = 0; i < 200 && !IsWindowVisible(tip); ++i) {
            SendInput(1, &move, sizeof move);
            Sleep(10);
            ui::testing::pump();
        }
        ASSERT_TRUE(IsWindowVisible(tip)) << "the tooltip did not come up";
        POINT p = ui::testing::centre(*target);
        ClientToScreen(target->handle(), &p);
        // Moves the tip, without resizing or activating it, so that the target button's centre
        // lies inside it, 10 pixels from its left and 5 from its top.
        SetWindowPos(tip, HWND_TOPMOST, p.x - 10, p.y - 5, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        RECT covered{};
        GetWindowRect(tip, &covered);
        ASSERT_TRUE(PtInRect(&covered, p));
        // HTTRANSPARENT tells the system to pass the mouse on to the window underneath the tip.
        EXPECT_EQ(SendMessageW(tip, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), HTTRANSPARENT);
        ui::testing::clickScreen(p);
        // Hides the tip, so the wait for the next target starts with it closed.
        SendMessageW(tip, TTM_POP, 0, 0);
    }
    EXPECT_EQ(clicks, 2);
}

// Focuses the first control and presses Tab until the focus comes back to it, collecting each name
// along the way. The limit of 30 presses ends the loop when the focus never returns; the list then
// holds 31 names and fails any comparison. The form parameter is not used.
std::vector<std::string> tabCycle(TForm1& form, ui::Control& first) {
    first.setFocus();
    std::vector<std::string> names{first.name()};
    for (int i = 0; i < 30; ++i) {
        ui::testing::key(VK_TAB);
        const std::string name = nameOf(GetFocus());
        if (name == first.name()) break;
        names.push_back(name);
    }
    (void)form;
    return names;
}

TEST_F(Form1Test, TabMovesThroughTheUsableControlsInTabOrder) {
    form.show();
    form.setState(TForm1::State::Collapsed);
    // Collapsed, only the project row can be used, so Tab alternates between its two controls.
    EXPECT_EQ(tabCycle(form, form.ComboBox_Arcives),
              (std::vector<std::string>{"ComboBox_Arcives", "Button_Connect"}));

    form.setState(TForm1::State::Expanded);
    const std::vector<std::string> expanded = {
        "TreeView_Tag_Logging",      "ListBox_Selected_Tags",
        "Edit_Export_Path",          "Button_Export",
        "DateTimePicker_Start_Date", "RadioButton_EndTime",
        "DateTimePicker_End_Date",   "RadioButton_TimeRange",
        "ComboBox_Range_Type",       "DateTimePicker_Start_Time",
        "DateTimePicker_End_Time",   "SpinEdit_x_Factor",
        "CheckBox_SplitFiles",       "Button_Output",
    };
    // Expanded, the project row is disabled and the cycle stays inside the main group. Its order
    // runs through the export row before the time group.
    EXPECT_EQ(tabCycle(form, form.TreeView_Tag_Logging), expanded);

    // "Files and values" shown: its choices follow the button.
    ui::testing::click(form.Button_Output);
    std::vector<std::string> withChoices = expanded;
    withChoices.insert(withChoices.end(),
                       {"ComboBox_Format", "CheckBox_Quality", "RadioButton_AllValues", "RadioButton_Step"});
    EXPECT_EQ(tabCycle(form, form.TreeView_Tag_Logging), withChoices);

    // With "Every" the step, the unit, the aggregate and "Interpolated" follow in their turn.
    ui::testing::click(form.RadioButton_Step);
    std::vector<std::string> withStep = withChoices;
    withStep.insert(withStep.end(),
                    {"SpinEdit_Step", "ComboBox_Step_Unit", "ComboBox_Aggregate", "CheckBox_Interpolated"});
    EXPECT_EQ(tabCycle(form, form.TreeView_Tag_Logging), withStep);
}

// Between a label and a control beside it on its line there are at least 2 pixels (scaled), on a
// standard and on a finer screen: bold captions are wider here than the design allowed for.
TEST(Form1Labels, NoLabelTouchesTheControlBesideIt) {
    // The same check runs at the standard resolution and at 1.5 times it.
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        ui::testing::RecordingDialogs dialogs;
        TForm1 form{dpi};
        form.show();
        form.setState(TForm1::State::Expanded);
        ui::testing::click(form.Button_Output); // the labels of "Files and values" too
        int labels = 0;
        for (ui::Control* label : form.controls()) {
            if (label->kind() != ui::Kind::Label) continue;
            ++labels;
            const ui::Rect l = label->bounds();
            for (ui::Control* other : form.controls()) {
                // Only visible controls on the same parent as the label can sit beside it on its
                // line.
                if (other == label || other->parent() != label->parent() || !other->visible()) continue;
                const ui::Rect o = other->bounds();
                // Controls whose vertical spans do not overlap lie on different lines and are
                // skipped.
                if (l.top >= o.top + o.height || o.top >= l.top + l.height) continue; // another line
                // The gap is the distance from the label's right edge to the other control's left
                // edge, or the reverse when the other lies to the left; it goes negative when they
                // overlap. With the design places, Label1 ends at 14 + 45 = 59 and the combo box
                // starts at 72, a gap of 13.
                const int gap = o.left >= l.left ? o.left - (l.left + l.width) : l.left - (o.left + o.width);
                EXPECT_GE(gap, form.scale(2)) << label->name() << " and " << other->name();
            }
        }
        // Eight labels in all: Label1, Label2, Label3, Label11, Label7, Label10, Label_Format and
        // Label_Values, the Static rows of the design table.
        EXPECT_EQ(labels, 8);
    }
}

// Every picker shows its whole value, unambiguous: the date with the whole year, the time of day on the
// 24-hour clock with seconds and the user's time separator, as the export files write it. The control's
// ideal size is what it needs to show its value unclipped. CTest runs this once per locale.
TEST(Form1Pickers, EveryPickerShowsItsWholeValueWithoutChangingItsSize) {
    // The user's time separator comes from the regional settings as one ANSI character and is
    // widened for comparison with the pickers' wide text.
    const std::wstring sep = platform::fromAnsi(std::string(1, platform::separators().time));
    // An evening hour can only be shown past 12 on the 24-hour clock, and the hour, minute and
    // second all differ, so each field is checked on its own.
    const platform::LocalTime evening = platform::testing::local(2026, 12, 11, 17, 23, 45);
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        ui::testing::RecordingDialogs dialogs;
        TForm1 form{dpi};
        for (ui::DateTimePicker* picker : {static_cast<ui::DateTimePicker*>(&form.DateTimePicker_Start_Date),
                                           static_cast<ui::DateTimePicker*>(&form.DateTimePicker_End_Date),
                                           static_cast<ui::DateTimePicker*>(&form.DateTimePicker_Start_Time),
                                           static_cast<ui::DateTimePicker*>(&form.DateTimePicker_End_Time)}) {
            SCOPED_TRACE(picker->name());
            picker->setValue(evening);
            SIZE ideal{};
            // DTM_GETIDEALSIZE reports the size the picker needs to show its current value
            // unclipped. That size must fit inside the picker's own bounds.
            ASSERT_TRUE(
                SendMessageW(picker->handle(), DTM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)));
            EXPECT_LE(ideal.cx, picker->bounds().width);
            EXPECT_LE(ideal.cy, picker->bounds().height);
            const std::wstring shown = picker->text();
            // Time pickers must show exactly hour, minute and second with the separator. Date
            // pickers are only searched for the year, month and day, because their order and
            // separators follow the locale.
            if (picker->kind() == ui::Kind::TimePicker) {
                EXPECT_EQ(shown, L"17" + sep + L"23" + sep + L"45") << platform::toAnsi(shown);
            } else {
                EXPECT_NE(shown.find(L"2026"), std::wstring::npos) << platform::toAnsi(shown);
                EXPECT_NE(shown.find(L"12"), std::wstring::npos) << platform::toAnsi(shown);
                EXPECT_NE(shown.find(L"11"), std::wstring::npos) << platform::toAnsi(shown);
            }
        }
        // The pickers must keep their scaled design places, so showing the whole value did not
        // come from resizing them.
        EXPECT_EQ(form.DateTimePicker_Start_Date.bounds(),
                  (ui::Rect{form.scale(112), form.scale(20), form.scale(81), form.scale(21)}));
        EXPECT_EQ(form.DateTimePicker_End_Time.bounds(),
                  (ui::Rect{form.scale(192), form.scale(44), form.scale(73), form.scale(22)}));
    }
}

TEST(Form1Scaling, OnAFinerScreenEveryPositionAndTheFontGrowInProportion) {
    ui::testing::RecordingDialogs dialogs;
    TForm1 form{144};
    RECT client;
    GetClientRect(form.handle(), &client);
    // At 144 dpi every design value grows by half: the client area of 526 by 436 becomes 789 by
    // 654.
    EXPECT_EQ(client.right, 789);
    EXPECT_EQ(client.bottom, 654);
    // The design place {446, 16, 75, 20} becomes {669, 24, 113, 30}, the width of 112.5 coming out
    // as 113.
    EXPECT_EQ(form.Button_Connect.bounds(), (ui::Rect{669, 24, 113, 30}));
    EXPECT_EQ(form.SpinEdit_x_Factor.bounds(), (ui::Rect{168, 104, 98, 33}));
    EXPECT_EQ(form.ComboBox_Arcives.bounds().height, 32);
    EXPECT_EQ(fontOf(form.Label1.handle()).lfHeight, -16);
    // The scroll extent of 500 set when the form is created grows to 750 along with everything
    // else.
    EXPECT_EQ(form.ListBox_Selected_Tags.horizontalExtent(), 750);
    form.setState(TForm1::State::Collapsed);
    EXPECT_EQ(form.outerHeight(), 117);
    form.setState(TForm1::State::Expanded);
    EXPECT_EQ(form.outerHeight(), 695);
    ui::testing::click(form.Button_Output);
    // Opening the output group adds its grown height to the expanded window's 695.
    EXPECT_EQ(form.outerHeight(), 807);
}

} // namespace
} // namespace app

namespace app {
namespace {

// The test program carries the same resources as Tarvello.exe.
TEST(Resources, IconManifestAndVersionAreEmbeddedAndTheProcessIsDpiAware) {
    HMODULE self = GetModuleHandleW(nullptr);
    // The icon group and the manifest are looked up under resource id 1 of the running test
    // program.
    EXPECT_NE(FindResourceW(self, MAKEINTRESOURCEW(1), RT_GROUP_ICON), nullptr);
    HRSRC manifest = FindResourceW(self, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(manifest, nullptr);
    // The manifest is copied into a string, and its length is taken from the resource size because
    // the resource bytes carry no terminating zero.
    const std::string text(static_cast<const char*>(LockResource(LoadResource(self, manifest))),
                           SizeofResource(self, manifest));
    // The manifest must ask for version 6 of the common controls and declare the program
    // DPI-aware. The process must then actually be DPI-aware.
    EXPECT_NE(text.find("Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
    EXPECT_NE(text.find(">true</dpiAware>"), std::string::npos);
    EXPECT_TRUE(IsProcessDPIAware());

    HRSRC version = FindResourceW(self, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    ASSERT_NE(version, nullptr);
    const void* block = LockResource(LoadResource(self, version));
    // The version block is copied into a buffer the test owns, and the query below reads from that
    // copy.
    std::vector<char> copy(static_cast<const char*>(block),
                           static_cast<const char*>(block) + SizeofResource(self, version));
    wchar_t* product = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(copy.data(), L"\\StringFileInfo\\040904B0\\ProductName",
                               reinterpret_cast<void**>(&product), &length));
    // The product name in the version resource must equal the caption checked in
    // TheWindowHasAFixedBorderAndItsDesignSize.
    EXPECT_STREQ(product, L"Tarvello");
}

} // namespace
} // namespace app
