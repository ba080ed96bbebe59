// FormShow on stand-in stations: the projects listed, no project at all, and a server out of reach.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "app/StartOptions.h"
#include "app/Tarvello.h"
#include "app/Unit1.h"
#include "catalogue/ProjectDiscovery.h"
#include "datasources/DataError.h"
#include "export/TimeWindow.h"
#include "platform/CodePage.h"
#include "platform/SystemTime_win.h"
#include "platform/TimeZone.h"
#include "station/Fixture.h"
#include "ui/tests/Testing.h"

namespace app {
namespace {

using ui::testing::RecordingDialogs;

TEST(FormShow, ListsTheProjectsInTheServersOrderAndSetsTheTimeGroup) {
    station::TempStation station({.databases = {L"CC_A_1R", L"CC_A_1", L"CC_B_2R"}});
    RecordingDialogs dialogs;
    TForm1 form{96};
    const platform::LocalTime before = platform::localNow();
    form.show();
    const platform::LocalTime after = platform::localNow();

    EXPECT_TRUE(dialogs.boxes.empty());
    ASSERT_EQ(form.ComboBox_Arcives.count(), 2);
    EXPECT_EQ(form.ComboBox_Arcives.item(0), L"CC_A_1R");
    EXPECT_EQ(form.ComboBox_Arcives.item(1), L"CC_B_2R");
    EXPECT_EQ(form.ComboBox_Arcives.selected(), 0);
    EXPECT_EQ(form.ComboBox_Arcives.text(), L"CC_A_1R");
    EXPECT_TRUE(form.data.ADOConnection1.isOpen()) << "the archive tree closes it";
    EXPECT_TRUE(form.Button_Connect.enabled());
    EXPECT_TRUE(IsWindowVisible(form.handle()));
    EXPECT_EQ(form.outerHeight(), 78);
    EXPECT_FALSE(form.GroupBox1.visible());

    EXPECT_EQ(form.GroupBox_TZ.text(),
              platform::fromAnsi(exporting::timeZoneCaption(platform::readTimeZoneInformation().bias)));
    // From this moment yesterday; the time pickers on day zero, the date pickers at midnight.
    const platform::LocalTime today = platform::dayOf(before);
    EXPECT_EQ(form.DateTimePicker_Start_Date.value(), today - std::chrono::days{1});
    EXPECT_EQ(form.DateTimePicker_End_Date.value(), today);
    for (const ui::TimePicker* picker : {&form.DateTimePicker_Start_Time, &form.DateTimePicker_End_Time}) {
        EXPECT_GE(picker->value(), exporting::kTimePickerDay + (before - today));
        EXPECT_LE(picker->value(), exporting::kTimePickerDay + (after - today));
    }
}

TEST(FormShow, WithNoProjectTellsTheUserToStartWinCCAndTheProgramEnds) {
    station::TempStation station({.databases = {L"master", L"CC_A_1", L"XCC_B_2R", L"CC_C_3"}});
    RecordingDialogs dialogs;
    bool connectEnabled = true;
    bool windowShown = true;
    dialogs.whileBoxIsUp = [&] {
        connectEnabled = Form1->Button_Connect.enabled();
        windowShown = IsWindowVisible(Form1->handle()) != FALSE;
    };

    // The program's own entry routine: it returns once the message loop has ended.
    EXPECT_EQ(app::run(SW_SHOWNORMAL), 0);

    ASSERT_EQ(dialogs.boxes.size(), 1u);
    const ui::StopBox& box = dialogs.boxes[0].box;
    // "Ошибка соединения. Запустите WinCC.", whatever the ANSI code page.
    EXPECT_EQ(box.text,
              L"\u041e\u0448\u0438\u0431\u043a\u0430 \u0441\u043e\u0435\u0434\u0438\u043d\u0435\u043d"
              L"\u0438\u044f. \u0417\u0430\u043f\u0443\u0441\u0442\u0438\u0442\u0435 WinCC.");
    EXPECT_EQ(box.title, L"Error");
    EXPECT_TRUE(box.quiet) << "centred, silent, OK for Enter and Escape";
    EXPECT_FALSE(connectEnabled) << "Connect is disabled before the box comes up";
    EXPECT_FALSE(windowShown) << "the box comes up before the window is painted";
    EXPECT_EQ(Form1, nullptr);
}

TEST(FormShow, WithTheServerOutOfReachShowsTheErrorAndStaysCollapsed) {
    ASSERT_EQ(_wputenv_s(L"TARVELLO_STATION", L"/nonexistent/tarvello/no-station-here"), 0);
    // What the data layer says when the master catalogue cannot be reached.
    std::string error;
    try {
        datasources::Connection master("ADOConnection1");
        master.setConnectionString(platform::fromAnsi(catalogue::masterConnectionString()));
        master.open();
    } catch (const datasources::DataError& e) {
        error = e.what();
    }
    ASSERT_FALSE(error.empty());

    RecordingDialogs dialogs;
    TForm1 form{96};
    form.show();
    _wputenv_s(L"TARVELLO_STATION", L"");

    ASSERT_EQ(dialogs.boxes.size(), 1u);
    const ui::StopBox& box = dialogs.boxes[0].box;
    EXPECT_FALSE(box.quiet);
    EXPECT_EQ(box.title, ui::applicationTitle());
    EXPECT_EQ(box.text, platform::fromAnsi(ui::errorDisplayText(error)));
    EXPECT_TRUE(IsWindowVisible(form.handle()));
    EXPECT_EQ(form.outerHeight(), 78);
    EXPECT_EQ(form.ComboBox_Arcives.count(), 0);
    EXPECT_TRUE(form.Button_Connect.enabled());
    EXPECT_TRUE(form.ComboBox_Arcives.enabled());
}

// Another server named at start: its projects, and the title bar names it; a server out of reach shows
// the provider's words with the server's name.
TEST(FormShow, AnotherServersProjectsWithItsNameInTheTitle) {
    station::TempStation station({.databases = {L"CC_Here_1R"}});
    station::buildStation(station.folder() + "/servers/PLANT2", {.databases = {L"CC_There_1R"}});
    const struct {
        const char* server;
        std::vector<std::wstring> projects;
        std::wstring error;
    } cases[] = {
        {nullptr, {L"CC_Here_1R"}, L""},
        {"PLANT2", {L"CC_There_1R"}, L""},
        {"PLANT9",
         {},
         L"[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied. Server: "
         L"PLANT9."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server ? c.server : "this machine");
        RecordingDialogs dialogs;
        TForm1 form{96};
        if (c.server) form.setServer(datasources::Server::named(c.server));
        form.show();
        EXPECT_EQ(form.text(), c.server ? L"Tarvello \u2013 " + platform::fromAnsi(c.server) : L"Tarvello");
        std::vector<std::wstring> projects;
        for (int i = 0; i < form.ComboBox_Arcives.count(); ++i)
            projects.push_back(form.ComboBox_Arcives.item(i));
        EXPECT_EQ(projects, c.projects);
        ASSERT_EQ(dialogs.boxes.size(), c.error.empty() ? 0u : 1u);
        if (!c.error.empty()) {
            EXPECT_EQ(dialogs.boxes[0].box.text, c.error);
        }
    }
}

// What the command line of Tarvello.exe takes, what it ignores, and what it refuses before anything is
// opened.
TEST(StartOptions, TheServerAndNothingElse) {
    const struct {
        std::vector<std::string> args;
        const char* server; // nullptr: this machine's
        const char* refusal;
    } cases[] = {
        {{}, nullptr, nullptr},
        {{"/server", "PLANT2"}, "PLANT2", nullptr},
        {{"--server", "PLANT2\\WINCC"}, "PLANT2\\WINCC", nullptr},
        {{"--server=10.1.2.3"}, "10.1.2.3", nullptr},
        {{"/server"}, nullptr, "/server needs a server name"},
        {{"/server", "A;Data Source=B"},
         nullptr,
         "/server: \"A;Data Source=B\" is not a server: the computer name holds \";\", which it cannot hold"},
        {{"--server=A'B"},
         nullptr,
         "--server: \"A'B\" is not a server: the computer name holds \"'\", which it cannot hold"},
        {{"/server", "A", "/server", "B"}, nullptr, "the server is named twice"},
        // The option's name in any case, as Windows' switches.
        {{"/SERVER", "PLANT2"}, "PLANT2", nullptr},
        {{"--Server=PLANT2"}, "PLANT2", nullptr},
        // What it does not know it ignores, as a program without a command line: a file that a shortcut
        // or a drop passes, a word, an option of another program.
        {{"PLANT2"}, nullptr, nullptr},
        {{"C:\\Exports\\plant 7.csv"}, nullptr, nullptr},
        {{"C:\\a.txt", "D:\\b.csv", "-server", "PLANT2", "/servers", "PLANT3"}, nullptr, nullptr},
        {{"C:\\a.txt", "/server", "PLANT2", "D:\\b.csv"}, "PLANT2", nullptr},
        {{"/x", "/server", "A;B"},
         nullptr,
         "/server: \"A;B\" is not a server: the computer name holds \";\", which it cannot hold"},
        {{"C:\\a.txt", "/server"}, nullptr, "/server needs a server name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        if (c.refusal) {
            try {
                startServer(c.args);
                ADD_FAILURE() << "taken";
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), c.refusal);
            }
            continue;
        }
        const datasources::Server server = startServer(c.args);
        EXPECT_EQ(server.name(), c.server ? c.server : "");
    }
    // The program says why in a box and ends with status 2, without a window.
    RecordingDialogs dialogs;
    bool windowMade = false;
    dialogs.whileBoxIsUp = [&] { windowMade = Form1 != nullptr; };
    EXPECT_EQ(app::run(SW_SHOWNORMAL, {"/server", "A;B"}), 2);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(
        dialogs.boxes[0].box.text,
        L"Tarvello: /server: \"A;B\" is not a server: the computer name holds \";\", which it cannot hold.");
    EXPECT_FALSE(windowMade);
}

// A file passed on the command line, by a shortcut or dropped on the program, opens the window as no
// argument does: here a station without projects, so that the window says so and the program ends.
TEST(StartOptions, AFilePassedOpensTheWindow) {
    station::TempStation station({.databases = {L"CC_A_1"}});
    RecordingDialogs dialogs;
    bool windowMade = false;
    dialogs.whileBoxIsUp = [&] { windowMade = Form1 != nullptr; };
    EXPECT_EQ(app::run(SW_SHOWNORMAL, {"C:\\Exports\\TagArchive#T1 - Boiler temperature.txt"}), 0);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].box.title, L"Error") << "the window's own message, not a refusal";
    EXPECT_TRUE(windowMade);
}

} // namespace
} // namespace app
