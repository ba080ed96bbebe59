// The window's choices of format, quality and values against TarvelloExport's options, both run in this
// process on one stand-in station through ADO: the same choices write the same bytes. CTest runs this
// in two more locales (a decimal comma, and the time separator ".").
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/tests/FormOnStation.h"
#include "console/ConsoleRun.h"
#include "console/tests/FakeConsole.h"
#include "export/TimeWindow.h"
#include "platform/CodePage.h"
#include "platform/tests/CivilTimes.h"
#include "platform/tests/TempFolder.h"
#include "station/Fixture.h"
#include "ui/tests/Testing.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using platform::testing::local;
using platform::testing::utc;

// Every 7 minutes for two days from 25 October 2008 06:00 universal, over the night the clocks of
// Central Europe go back: values of both signs with fractions, a Null now and then, and quality codes
// good, uncertain and bad.
std::vector<station::FixtureValue> values(double offset) {
    const std::int64_t qualities[] = {station::kGoodQuality, 0x48, 0x00, station::kGoodQuality, 0x1C};
    std::vector<station::FixtureValue> out;
    for (int i = 0; i < 2 * 24 * 60 / 7; ++i) {
        std::optional<double> value = i * 0.25 - 30 + offset;
        if (i % 13 == 5) value = std::nullopt;
        out.push_back({utc(2008, 10, 25, 6) + std::chrono::minutes{7 * i}, value, qualities[i % 5]});
    }
    return out;
}

// Where two export files part: the first line that differs, in both; empty when they are the same.
std::string firstDifference(const std::string& window, const std::string& console) {
    if (window == console) return {};
    std::size_t line = 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i < window.size() && i < console.size() && window[i] == console[i]; ++i)
        if (window[i] == '\n') {
            ++line;
            start = i + 1;
        }
    const auto lineAt = [start](const std::string& text) {
        return text.substr(start, text.find('\n', start) - start);
    };
    return "line " + std::to_string(line) + ": window \"" + lineAt(window) + "\", command line \"" +
           lineAt(console) + "\"";
}

// The values choice as the window offers it.
struct Step {
    const wchar_t* count;
    int unit;      // Seconds, Minutes, Hours, Days
    int aggregate; // First, Last, Minimum, Maximum, Average, Sum, Count
    bool interpolated = false;
};

class SameFilesAsTheCommandLine : public testing::FormOnStation {
  protected:
    // Project CC_P_1R, archive TagArchive: a plain comment, one with a colon and Cyrillic, a Null one, and
    // a tag without values.
    SameFilesAsTheCommandLine()
        : FormOnStation(
              {.databases = {},
               .projects = {
                   {L"CC_P_1R",
                    {{L"TagArchive",
                      {{L"T1", L"Boiler temperature", values(0)},
                       {L"T2", L"\u0414\u0430\u0432\u043b\u0435\u043d\u0438\u0435: max", values(0.125)},
                       {L"T3", std::nullopt, values(-7)},
                       {L"T4", L"no values", {}}}}}}}}) {
        ui::testing::click(form_.Button_Connect);
        // A double-click on the archive: its four tags, in tree order, as --tag TagArchive takes them.
        ui::TreeView& tree = form_.TreeView_Tag_Logging;
        tree.select(tree.firstChild({}));
        form_.TreeView_Tag_LoggingDblClick();
        setWindow(local(2008, 10, 25, 9), std::nullopt, 2); // 25 October 2008 09:00 local, for two days
        ui::testing::click(form_.Button_Output);
    }

    void choose(int format, bool quality, const std::optional<Step>& step) {
        form_.ComboBox_Format.setSelected(format);
        form_.CheckBox_Quality.setChecked(quality);
        ui::testing::click(step ? form_.RadioButton_Step : form_.RadioButton_AllValues);
        if (!step) return;
        form_.SpinEdit_Step.setText(step->count);
        form_.ComboBox_Step_Unit.setSelected(step->unit);
        form_.ComboBox_Aggregate.setSelected(step->aggregate);
        form_.CheckBox_Interpolated.setChecked(step->interpolated);
    }
};

TEST_F(SameFilesAsTheCommandLine, ForEveryFormatQualityAndStep) {
    ASSERT_EQ(form_.ListBox_Selected_Tags.count(), 4);
    const struct {
        int format; // the format list's item
        bool quality;
        std::optional<Step> step;
        std::vector<std::string> options;
    } cases[] = {
        {0, false, std::nullopt, {}},
        {1, false, std::nullopt, {"--format", "csv"}},
        {0, true, std::nullopt, {"--quality"}},
        {1, true, std::nullopt, {"--format", "csv", "--quality"}},
        {1, false, Step{L"1", 2, 4}, {"--format", "csv", "--step", "1h"}},
        {1, true, Step{L"1", 2, 4}, {"--format", "csv", "--quality", "--step", "1h"}},
        {0,
         true,
         Step{L"15", 1, 2, true},
         {"--quality", "--step", "15m", "--aggregate", "min", "--interpolated"}},
        {1, false, Step{L"90", 0, 6}, {"--format", "csv", "--step", "90s", "--aggregate", "count"}},
        {0, false, Step{L"1", 3, 3}, {"--step", "1d", "--aggregate", "max"}},
        {1,
         false,
         Step{L"3", 2, 0, true},
         {"--format", "csv", "--step", "3h", "--aggregate", "first", "--interpolated"}},
        {0, false, Step{L"45", 1, 1}, {"--step", "45m", "--aggregate", "last"}},
        {1, true, Step{L"6", 2, 5}, {"--format", "csv", "--quality", "--step", "6h", "--aggregate", "sum"}},
        // The one side-by-side file, named in the save dialog and by --wide.
        {2, false, std::nullopt, {"--wide"}},
        {2, true, Step{L"1", 2, 0}, {"--quality", "--step", "1h", "--aggregate", "first", "--wide"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        folder_.clear();
        const fs::path windowDir = folder_.path() / "window";
        const fs::path consoleDir = folder_.path() / "console";
        fs::create_directories(windowDir);
        fs::create_directories(consoleDir);
        const bool wide = c.format == 2;

        choose(c.format, c.quality, c.step);
        form_.Edit_Export_Path.setText(windowDir.wstring());
        dialogs_.saveAnswer = (windowDir / "all.csv").wstring();
        ui::testing::click(form_.Button_Export);
        ASSERT_TRUE(dialogs_.boxes.empty()) << platform::toAnsi(dialogs_.boxes.at(0).box.text);

        std::vector<std::string> args = {"--tag", "TagArchive", "--from", "2008-10-25 09:00", "--span", "2d"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        if (wide)
            args.push_back(platform::toAnsi((consoleDir / "all.csv").wstring()));
        else
            args.insert(args.end(), {"--out", platform::toAnsi(consoleDir.wstring())});
        console::testing::FakeConsole console;
        EXPECT_EQ(console::run(args, console, local(2008, 11, 1), *zone_), console::kDone)
            << console.errText();
        EXPECT_EQ(console.errText(), "");

        const platform::testing::Files files = platform::testing::filesIn(windowDir);
        // A file per tag with values (with a step the provider may give the tag without values one
        // too), or the one wide file.
        if (wide)
            EXPECT_EQ(files.size(), 1u);
        else
            EXPECT_GE(files.size(), 3u);
        for (const auto& [name, bytes] : files)
            EXPECT_GE(platform::testing::lines(bytes, name).size(), 3u) << name << ": a header and values";
        const platform::testing::Files written = platform::testing::filesIn(consoleDir);
        ASSERT_EQ(platform::testing::fileNames(consoleDir), platform::testing::fileNames(windowDir));
        for (const auto& [name, bytes] : files)
            EXPECT_EQ(firstDifference(bytes, written.at(name)), "") << name;
    }
}

} // namespace
} // namespace app
