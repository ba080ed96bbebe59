// The output group: the format, the quality and the values chosen in the window, as the export request
// takes them, and the save dialog that names the one side-by-side file.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ExportView.h"
#include "app/Unit1.h"
#include "app/tests/FormOnStation.h"
#include "export/TimeWindow.h"
#include "export/tests/ExportHarness.h"
#include "platform/CodePage.h"
#include "platform/tests/CivilTimes.h"
#include "platform/tests/TempFolder.h"
#include "station/Fixture.h"
#include "ui/tests/Testing.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using exporting::Aggregation;
using exporting::FileFormat;
using platform::testing::local;
using platform::testing::utc;

std::string describe(const std::optional<Aggregation>& a) {
    if (!a) return "every value";
    return std::to_string(a->seconds) + " s, kind " + std::to_string(a->kind) +
           (a->interpolated ? ", interpolated" : "");
}

TEST(ExportChoices, UntouchedTheyAskForTheTextFilesOfEveryValue) {
    ui::testing::RecordingDialogs dialogs;
    TForm1 form{96};
    const exporting::ExportRequest request = exportRequest(form);
    EXPECT_EQ(request.format, FileFormat::Text);
    EXPECT_EQ(describe(request.aggregation), "every value");
    EXPECT_FALSE(request.quality);
    EXPECT_EQ(request.widePath, "");
}

TEST(ExportChoices, EachChoiceReachesTheRequest) {
    using K = Aggregation::Kind;
    const struct {
        int format; // the format list's item
        bool quality;
        bool every; // "Every", else "All"
        const wchar_t* count = L"1";
        int unit = 2;      // Seconds, Minutes, Hours, Days
        int aggregate = 4; // First, Last, Minimum, Maximum, Average, Sum, Count
        bool interpolated = false;
        FileFormat wantFormat = FileFormat::Text;
        std::optional<Aggregation> want = std::nullopt;
    } cases[] = {
        {0, false, false},
        {1, false, false, L"1", 2, 4, false, FileFormat::Csv},
        {2, true, false, L"1", 2, 4, false, FileFormat::WideCsv},
        // With "All" the step's settings are left as they are and ask for nothing.
        {0, false, false, L"15", 1, 0, true},
        {0, false, true, L"1", 0, 0, false, FileFormat::Text, Aggregation{1, K::First, false}},
        {1, true, true, L"15", 1, 1, false, FileFormat::Csv, Aggregation{900, K::Last, false}},
        {0, false, true, L"1", 2, 2, true, FileFormat::Text, Aggregation{3600, K::Min, true}},
        {0, false, true, L"2", 3, 3, false, FileFormat::Text, Aggregation{172800, K::Max, false}},
        {0, false, true, L"999", 2, 4, false, FileFormat::Text, Aggregation{999 * 3600, K::Avg, false}},
        {2, false, true, L"7", 3, 5, false, FileFormat::WideCsv, Aggregation{7 * 86400, K::Sum, false}},
        {0, true, true, L"90", 0, 6, true, FileFormat::Text, Aggregation{90, K::Count, true}},
        // Text the spin edit would bring into its range once it lost the focus counts as it would then.
        {0, false, true, L"0", 2, 4, false, FileFormat::Text, Aggregation{3600, K::Avg, false}},
        {0, false, true, L"-5", 1, 4, false, FileFormat::Text, Aggregation{60, K::Avg, false}},
        {0, false, true, L"5000", 2, 4, false, FileFormat::Text, Aggregation{999 * 3600, K::Avg, false}},
        {0, false, true, L"", 3, 4, false, FileFormat::Text, Aggregation{86400, K::Avg, false}},
    };
    ui::testing::RecordingDialogs dialogs;
    TForm1 form{96};
    form.setState(TForm1::State::Expanded);
    ui::testing::click(form.Button_Output);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << c.format << (c.quality ? ", quality" : "")
                                          << (c.every ? ", every " : ", all ") << platform::toAnsi(c.count)
                                          << " unit " << c.unit << " aggregate " << c.aggregate);
        form.ComboBox_Format.setSelected(c.format);
        form.CheckBox_Quality.setChecked(c.quality);
        ui::testing::click(c.every ? form.RadioButton_Step : form.RadioButton_AllValues);
        form.SpinEdit_Step.setText(c.count);
        form.ComboBox_Step_Unit.setSelected(c.unit);
        form.ComboBox_Aggregate.setSelected(c.aggregate);
        form.CheckBox_Interpolated.setChecked(c.interpolated);

        const exporting::ExportRequest request = exportRequest(form);
        EXPECT_EQ(request.format, c.wantFormat);
        EXPECT_EQ(chosenFormat(form), c.wantFormat);
        EXPECT_EQ(request.quality, c.quality);
        EXPECT_EQ(describe(request.aggregation), describe(c.want));
        EXPECT_EQ(request.widePath, "") << "a path comes from the save dialog only";
    }
}

TEST(ExportChoices, TheStepsSettingsAreUsableWithEveryOnly) {
    ui::testing::RecordingDialogs dialogs;
    TForm1 form{96};
    form.show();
    form.setState(TForm1::State::Expanded);
    ui::testing::click(form.Button_Output);
    const std::vector<ui::Control*> stepSettings = {&form.SpinEdit_Step, &form.ComboBox_Step_Unit,
                                                    &form.ComboBox_Aggregate, &form.CheckBox_Interpolated};
    for (bool every : {true, false, true}) {
        SCOPED_TRACE(every ? "Every" : "All");
        // By the keyboard: the radio button with the focus, then Space.
        ui::Control& radio = every ? static_cast<ui::Control&>(form.RadioButton_Step)
                                   : static_cast<ui::Control&>(form.RadioButton_AllValues);
        radio.setFocus();
        ui::testing::key(VK_SPACE);
        EXPECT_EQ(form.RadioButton_Step.checked(), every);
        EXPECT_EQ(form.RadioButton_AllValues.checked(), !every);
        for (ui::Control* c : stepSettings)
            EXPECT_EQ(c->enabled(), every) << c->name();
        // The time group's radio buttons are a group of their own.
        EXPECT_TRUE(form.RadioButton_TimeRange.checked());
    }
}

// The side-by-side file on a stand-in station: its name is asked for at the click, proposed from the
// time window in the export folder, and the run writes the one file there. Cancel starts nothing.
class SideBySide : public testing::FormOnStation {
  protected:
    SideBySide()
        : FormOnStation(
              {.databases = {},
               .projects = {{L"CC_P_1R",
                             {{L"Arc",
                               {{L"T1", L"c", station::everySecond(utc(2008, 10, 25, 8), {1.5, 2.5})},
                                {L"T2", L"d", station::everySecond(utc(2008, 10, 25, 8), {7.0})}}}}}}}) {
        form_.setState(TForm1::State::Expanded);
        form_.Edit_Export_Path.setText(folder_.path().wstring());
        form_.ListBox_Selected_Tags.add(L"Arc\\T1 - c");
        form_.ListBox_Selected_Tags.add(L"Arc\\T2 - d");
        ui::testing::click(form_.Button_Output);
        form_.ComboBox_Format.setSelected(2);
        ui::testing::pump();
    }
    std::vector<std::string> files() const { return platform::testing::fileNames(folder_.path()); }
};

TEST_F(SideBySide, TheSaveDialogProposesANameFromTheTimeWindowInTheExportFolder) {
    const struct {
        platform::LocalTime start;
        std::optional<platform::LocalTime> end;
        int days;
        const wchar_t* name;
    } cases[] = {
        {local(2008, 10, 25, 9, 30, 1), local(2008, 10, 25, 18, 45, 59), 0,
         L"Tarvello 2008-10-25 09-30 to 2008-10-25 18-45.csv"},
        // A day after the start is 24 hours, which end an hour earlier on the clock once summer time ends.
        {local(2008, 10, 25, 10), std::nullopt, 1, L"Tarvello 2008-10-25 10-00 to 2008-10-26 09-00.csv"},
        {local(2008, 10, 27, 10), std::nullopt, 99, L"Tarvello 2008-10-27 10-00 to 2009-02-03 10-00.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toAnsi(c.name));
        dialogs_.saves.clear();
        setWindow(c.start, c.end, c.days);
        ui::testing::click(form_.Button_Export);
        ASSERT_EQ(dialogs_.saves.size(), 1u);
        const ui::SaveFile& asked = dialogs_.saves[0].file;
        EXPECT_EQ(dialogs_.saves[0].owner, form_.handle());
        EXPECT_EQ(asked.name, c.name);
        EXPECT_EQ(asked.folder, folder_.path().wstring());
        EXPECT_EQ(asked.typeName, L"CSV files");
        EXPECT_EQ(asked.extension, L"csv");
        EXPECT_EQ(asked.title, L"Export into one CSV file");
    }
    EXPECT_TRUE(dialogs_.boxes.empty());
}

TEST_F(SideBySide, TheRunWritesTheChosenFileAndCancelStartsNothing) {
    setWindow(local(2008, 10, 25, 9), std::nullopt, 1);

    // Cancel: no run, no message, the window as before.
    ui::testing::click(form_.Button_Export);
    ASSERT_EQ(dialogs_.saves.size(), 1u);
    EXPECT_TRUE(files().empty());
    EXPECT_TRUE(dialogs_.boxes.empty());
    EXPECT_EQ(form_.StatusBar.panelText(2), L"") << "no entry was started";
    EXPECT_FALSE(form_.GroupBox_Export.visible());
    EXPECT_TRUE(form_.GroupBox_Output.enabled());

    // A name: the run writes that one file, whatever the name proposed, and no file per tag.
    const fs::path chosen = folder_.path() / "Plant 7.csv";
    dialogs_.saveAnswer = chosen.wstring();
    ui::testing::click(form_.Button_Export);
    ASSERT_EQ(dialogs_.saves.size(), 2u);
    EXPECT_TRUE(dialogs_.boxes.empty()) << platform::toAnsi(dialogs_.boxes.at(0).box.text);
    EXPECT_EQ(files(), std::vector<std::string>{"Plant 7.csv"});
    const std::vector<std::string> lines = platform::testing::linesOf(chosen);
    ASSERT_EQ(lines.size(), 3u) << "a header and the two time stamps";
    EXPECT_NE(lines[0].find("Arc\\T1 - c"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Arc\\T2 - d"), std::string::npos) << lines[0];
    EXPECT_EQ(form_.StatusBar.panelText(2), L"2 / 2");
    EXPECT_FALSE(form_.GroupBox_Export.visible());
    EXPECT_TRUE(form_.GroupBox_Output.enabled());

    // With no tag selected nothing is asked.
    form_.ListBox_Selected_Tags.clear();
    ui::testing::click(form_.Button_Export);
    EXPECT_EQ(dialogs_.saves.size(), 2u);
}

// Answers the save dialog as a user who closes the window meanwhile: the close request comes while the
// dialog runs its own message loop.
struct ClosingWhileSaving : ui::testing::RecordingDialogs {
    TForm1* form = nullptr;
    bool closedMeanwhile = false;
    std::wstring saveFile(HWND owner, const ui::SaveFile& file) override {
        PostMessageW(form->handle(), WM_CLOSE, 0, 0);
        ui::testing::pump();
        closedMeanwhile = form->closed();
        return RecordingDialogs::saveFile(owner, file);
    }
};

TEST_F(SideBySide, ACloseRequestWhileTheFileIsChosenWaitsForTheRunsEnd) {
    setWindow(local(2008, 10, 25, 9), std::nullopt, 1);
    ClosingWhileSaving closing;
    closing.form = &form_;
    closing.saveAnswer = (folder_.path() / "all.csv").wstring();
    ui::testing::click(form_.Button_Export);
    ASSERT_EQ(closing.saves.size(), 1u);
    EXPECT_FALSE(closing.closedMeanwhile);
    EXPECT_TRUE(closing.boxes.empty());
    EXPECT_EQ(files(), std::vector<std::string>{"all.csv"}) << "the run went on to its end";
    EXPECT_TRUE(form_.closed());
    EXPECT_TRUE(ui::terminated());
}

} // namespace
} // namespace app
