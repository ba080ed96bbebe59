// TarvelloExport.exe beside Form1 on one stand-in station, both through ADO: the same choices write
// the same bytes, a missing folder gives the window's message, and the exit statuses. CTest runs this in
// two locales and two zones besides the default ones.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/Unit1.h"
#include "console/tests/Program.h"
#include "platform/CodePage.h"
#include "platform/tests/CivilTimes.h"
#include "platform/tests/TempFolder.h"
#include "station/Fixture.h"
#include "ui/Application.h"
#include "ui/tests/Testing.h"

namespace console {
namespace {

namespace fs = std::filesystem;

using platform::testing::local;
using platform::testing::utc;

// Values over 2008, around both summer-time changes of Europe and of America, with milliseconds and
// values of every kind the archive holds.
std::vector<station::FixtureValue> values2008() {
    return {
        {utc(2008, 1, 15, 12, 0, 0, 250), 12.5},      {utc(2008, 3, 9, 6, 59, 59, 999), std::nullopt},
        {utc(2008, 3, 9, 7, 0, 0, 5), 1e-5},          {utc(2008, 3, 29, 22, 59, 59, 0), 1.23e20},
        {utc(2008, 3, 30, 1, 0, 0, 0), -0.0},         {utc(2008, 7, 1, 9, 0, 0, 0), 1200.0},
        {utc(2008, 10, 25, 22, 30, 0, 0), 0.1 + 0.2}, {utc(2008, 11, 2, 6, 30, 0, 0), -273.15},
        {utc(2008, 12, 31, 23, 59, 59, 999), 1e15},
    };
}

using testing::Ran;

Ran runProgram(const std::vector<std::wstring>& args) {
    return testing::runProgram(testing::programPath(), args);
}

class SameFiles : public ::testing::Test {
  protected:
    // Project CC_P_1R, archive TagArchive: a plain comment, one with a colon and Cyrillic, a Null one.
    SameFiles()
        : station_({.databases = {},
                    .projects = {
                        {L"CC_P_1R",
                         {{L"TagArchive",
                           {{L"T1", L"Boiler temperature", values2008()},
                            {L"T2", L"\u0414\u0430\u0432\u043b\u0435\u043d\u0438\u0435: max", values2008()},
                            {L"T3", std::nullopt, values2008()},
                            {L"T4", L"no values", {}}}}}}}}) {
        windowDir_ = folder_.path() / "window";
        consoleDir_ = folder_.path() / "console";
        fs::create_directories(windowDir_);
        fs::create_directories(consoleDir_);
        form_.show();
        ui::testing::click(form_.Button_Connect);
        // A double-click on the archive: its four tags, in tree order.
        ui::TreeView& tree = form_.TreeView_Tag_Logging;
        tree.select(tree.firstChild({}));
        form_.TreeView_Tag_LoggingDblClick();
    }

    // The window's export over the time group's controls as set: the handler, run as a click runs it
    // (an error goes to the error display). The click itself is tested with the window's export; a
    // posted click can lose the mouse capture when Wine has just switched the prefix's locale.
    void windowExport(const fs::path& dir) {
        form_.Edit_Export_Path.setText(dir.wstring());
        ui::guarded([this] { form_.Button_ExportClick(); });
        ui::testing::pump();
    }
    void setStart(platform::LocalTime date, platform::LocalTime time) {
        form_.DateTimePicker_Start_Date.setValue(date);
        form_.DateTimePicker_Start_Time.setValue(time);
    }

    void expectSameFiles() {
        const platform::testing::Files window = platform::testing::filesIn(windowDir_);
        EXPECT_EQ(window.size(), 3u);
        for (const auto& [name, bytes] : window)
            EXPECT_GE(platform::testing::lines(bytes, name).size(), 2u) << name << ": a header and values";
        EXPECT_EQ(platform::testing::filesIn(consoleDir_), window);
    }

    platform::testing::TempFolder folder_;
    fs::path windowDir_;
    fs::path consoleDir_;
    station::TempStation station_;
    ui::testing::RecordingDialogs dialogs_;
    app::TForm1 form_{96};
};

TEST_F(SameFiles, AsTheWindowWritesThemForTheSameChoices) {
    ASSERT_EQ(form_.ListBox_Selected_Tags.count(), 4);
    // The time pickers take 00:00:01 as their smallest time. The third window starts in the night of
    // America's spring change and spans it in every zone.
    const struct {
        platform::LocalTime startDate;
        std::vector<std::wstring> time;
        bool absolute;
        int span = 0;
        int unit = 2;
    } cases[] = {
        {local(2008, 1, 1), {L"--from", L"2008-01-01 00:00:01", L"--to", L"2009-01-01 00:00:01"}, true},
        {local(2008, 1, 1), {L"--from", L"2008-01-01 00:00:01", L"--span", L"99d"}, false, 99, 2},
        {local(2008, 3, 8), {L"--from", L"2008-03-08 00:00:01", L"--span", L"99h"}, false, 99, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.time));
        folder_.clear();
        fs::create_directories(windowDir_);
        fs::create_directories(consoleDir_);

        setStart(c.startDate, local(1899, 12, 30, 0, 0, 1));
        form_.DateTimePicker_End_Date.setValue(local(2009, 1, 1));
        form_.DateTimePicker_End_Time.setValue(local(1899, 12, 30, 0, 0, 1));
        form_.RadioButton_EndTime.setChecked(c.absolute);
        form_.RadioButton_TimeRange.setChecked(!c.absolute);
        form_.SpinEdit_x_Factor.setValue(c.span);
        form_.ComboBox_Range_Type.setSelected(c.unit);
        windowExport(windowDir_);
        ASSERT_TRUE(dialogs_.boxes.empty());

        std::vector<std::wstring> args{L"--tag", L"TagArchive", L"--out", consoleDir_.wstring()};
        args.insert(args.end(), c.time.begin(), c.time.end());
        const Ran ran = runProgram(args);
        EXPECT_EQ(ran.status, 0u) << ran.err;
        EXPECT_EQ(ran.err, "");
        // One line on standard output says what the run wrote.
        const std::string written = " values in " +
                                    std::to_string(platform::testing::fileNames(consoleDir_).size()) +
                                    " files, window ";
        EXPECT_TRUE(ran.out.starts_with("4 tags, ") && ran.out.find(written) != std::string::npos &&
                    ran.out.ends_with(" UTC\r\n") && ran.out.find('\n') == ran.out.size() - 1)
            << ran.out;
        expectSameFiles();
    }
}

TEST_F(SameFiles, AMissingFolderEndsBothWithNoFile) {
    setStart(local(2008, 1, 1), local(1899, 12, 30, 0, 0, 1));
    form_.SpinEdit_x_Factor.setValue(99);
    windowExport(windowDir_ / "missing");
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    const std::string box = platform::toAnsi(dialogs_.boxes[0].box.text);
    EXPECT_EQ(box.rfind("Invalid filename. File: " + platform::toAnsi((windowDir_ / "missing").wstring()), 0),
              0u)
        << box;

    // The program looks for the folder before it reads the station.
    const std::wstring missing = (consoleDir_ / "missing").wstring();
    const Ran ran = runProgram(
        {L"--tag", L"TagArchive", L"--out", missing, L"--from", L"2008-01-01 00:00:01", L"--span", L"99d"});
    EXPECT_EQ(ran.status, 1u);
    EXPECT_EQ(ran.err,
              "TarvelloExport: The export folder does not exist: " + platform::toAnsi(missing) + "\r\n");
    EXPECT_TRUE(platform::testing::fileNames(consoleDir_).empty());
}

TEST_F(SameFiles, ExitStatusesOfTheProgram) {
    const struct {
        std::vector<std::wstring> args;
        DWORD status;
        std::string errStart;
    } cases[] = {
        {{L"--tag", L"TagArchive\\T9", L"--out", L"C:\\windows"},
         1,
         "TarvelloExport: Tag not found: TagArchive\\T9.\r\n"},
        {{L"--project", L"CC_Q_1R", L"--tag", L"TagArchive", L"--out", L"C:\\windows"},
         1,
         "TarvelloExport: Project not found: CC_Q_1R.\r\n"},
        {{L"--span", L"1d", L"--to", L"today"}, 2, "TarvelloExport: --to and --span exclude each other\r\n"},
        {{L"--bogus"}, 2, "TarvelloExport: unknown option --bogus\r\n"},
        {{L"--help"}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errStart);
        const Ran ran = runProgram(c.args);
        EXPECT_EQ(ran.status, c.status);
        EXPECT_EQ(ran.err.substr(0, c.errStart.size()), c.errStart);
        EXPECT_EQ(ran.out.empty(), c.status != 0);
    }
    // --version: the name and the version that the program's version resource carries.
    const std::wstring program = testing::programPath();
    std::vector<char> info(GetFileVersionInfoSizeW(program.c_str(), nullptr));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
    const std::string version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS));
    const Ran shown = runProgram({L"--version"});
    EXPECT_EQ(shown.status, 0u);
    EXPECT_EQ(shown.out, "TarvelloExport " + version + "\r\n");

    // --list through the program, to a pipe: the ANSI code page's bytes with CR LF.
    const Ran list = runProgram({L"--list", L"--project", L"CC_P_1R"});
    EXPECT_EQ(list.status, 0u);
    EXPECT_EQ(list.out, "TagArchive\r\n  T1 - Boiler temperature\r\n  T2 - " +
                            platform::toAnsi(L"\u0414\u0430\u0432\u043b\u0435\u043d\u0438\u0435: max") +
                            "\r\n  T3 - No Comment\r\n  T4 - no values\r\n");
}

} // namespace
} // namespace console
