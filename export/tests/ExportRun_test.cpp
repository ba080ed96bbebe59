#include "export/ExportRun.h"

#include "datasources/Command.h"
#include "datasources/Connection.h"
#include "datasources/DataSet.h"
#include "platform/Faults.h"
#include "platform/File.h"
#include "platform/Regional.h"
#include "platform/TimeZone.h"
#include "station/Fixture.h"
#include "station/ScriptedBackend.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;
using platform::SysTime;

namespace {

SysTime utc(int y, int mo, int d, int h, int mi, int s) {
    return SysTime{platform::msFromCivil({y, mo, d, h, mi, s, 0})};
}

const SysTime kStart = utc(2008, 11, 5, 7, 0, 0);

std::vector<station::FixtureValue> valuesFrom(SysTime start, int count) {
    std::vector<station::FixtureValue> values;
    values.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        values.push_back({start.addMs(i * 1000LL), static_cast<double>(i), 0x80, 0});
    return values;
}

// The window as the run sees it: fixed settings, and a record of what it was shown.
struct View : exporting::ExportView {
    std::string path;
    bool split = true;
    exporting::TimeWindow window;
    std::vector<std::string> panel; // "i / n" as status panel 2 would read
    std::int64_t lastRowCount = -1;
    std::int64_t rows = 0;

    std::string exportPath() override { return path; }
    exporting::TimeWindow timeWindow() override { return window; }
    std::string timeZoneCaption() override { return " GMT(+03:00) "; }
    bool splitFiles() override { return split; }
    void entryStarted(int number, int count) override {
        panel.push_back(std::to_string(number) + " / " + std::to_string(count));
    }
    void rowsStarted(std::int64_t rowCount) override { lastRowCount = rowCount; }
    void rowsWritten(std::int64_t n) override { rows = n; }
    void processMessages() override {}
};

class ExportRunTest : public testing::Test {
  protected:
    void SetUp() override {
        zone_ = platform::zoneFromPosixRule("<+03>-3");
        exporting::selectZone(*zone_);
        dir_ =
            fs::temp_directory_path() /
            ("tarvello-export-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        view_.path = dir_.string();
        view_.window.universalStart = kStart;
        view_.window.endMode = exporting::EndMode::Relative;
        view_.window.spanCount = 99;
        view_.window.spanUnit = exporting::SpanUnit::Day;
    }
    void TearDown() override {
        platform::faults::disarmAll();
        fs::remove_all(dir_);
    }

    void makeStation(std::vector<station::FixtureTag> tags) {
        station_.reset(); // first, so that it gives TARVELLO_STATION back before the new one takes it
        station_ = std::make_unique<station::TempStation>(station::FixtureStation{
            .databases = {}, .projects = {{L"CC_P_1R", {{L"Arc", std::move(tags)}}}}});
    }
    void run(const std::vector<std::string>& entries, datasources::Backend* backend = nullptr) {
        datasources::Connection connection("ADOConnection_ArchiveData", backend);
        datasources::Command command("ADOCommand_ArchiveData", connection, datasources::CommandType::Unknown);
        datasources::DataSet rows("ADODataSet_ArchiveData");
        exporting::runExport("CC_P_1R", entries, {connection, rows}, view_);
    }
    std::string file(const std::string& name) const { return (dir_ / name).string(); }
    // The same file as the program names it.
    std::string exported(const std::string& name) const { return view_.path + "\\" + name; }
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::vector<std::string> lines(const std::string& p) {
        std::vector<std::string> out;
        const std::string text = read(p);
        size_t at = 0;
        for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
            out.push_back(text.substr(at, end - at));
        EXPECT_EQ(at, text.size()) << p << " does not end with CR LF";
        return out;
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A value line for row n of valuesFrom(kStart), three hours east, with the locale's time separator.
    static std::string valueLine(int n) {
        const char t = platform::separators().time;
        auto text = [t](std::int64_t ms) {
            const platform::CivilTime c = platform::civilFromMs(ms);
            char buffer[40];
            std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d %02d%c%02d%c%02d.%d", c.day, c.month, c.year,
                          c.hour, t, c.minute, t, c.second, c.millisecond);
            return std::string(buffer);
        };
        const std::int64_t u = kStart.ms + (n - 1) * 1000LL;
        return std::to_string(n) + " " + text(u) + " " + text(u + 3 * 3'600'000LL) + " " +
               std::to_string(n - 1);
    }

    std::unique_ptr<platform::Zone> zone_;
    fs::path dir_;
    View view_;
    std::unique_ptr<station::TempStation> station_;
};

const char* const kHeader = "\"\xCD\xEE\xEC\xE5\xF0\"  \"UTC \xE2\xF0\xE5\xEC\xFF\"  "
                            "\"\xCB\xEE\xEA\xE0\xEB\xFC\xED\xEE\xE5 \xE2\xF0\xE5\xEC\xFF( GMT(+03:00) )\"  "
                            "\"\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5\"";

struct SplitCase {
    int rows;
    bool split;
    std::vector<std::pair<std::string, int>> files; // name and value lines, in order
};

TEST_F(ExportRunTest, SplitsEvery65000ValuesAndNumbersRowsOnAcrossFiles) {
    const SplitCase cases[] = {
        {2 * 65000 + 1,
         true,
         {{"Arc#T1 - c.txt", 65000}, {"Arc#T1 - c#_1.txt", 65000}, {"Arc#T1 - c#_2.txt", 1}}},
        {2 * 65000 + 1, false, {{"Arc#T1 - c.txt", 2 * 65000 + 1}}},
        {65000, true, {{"Arc#T1 - c.txt", 65000}}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + (c.split ? " split" : " whole"));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        makeStation({{L"T1", L"c", valuesFrom(kStart, c.rows)}});
        view_.split = c.split;
        run({"Arc\\T1 - c"});
        int row = 1;
        std::vector<std::string> names;
        for (const auto& [name, count] : c.files) {
            names.push_back(name);
            const std::vector<std::string> got = lines(file(name));
            ASSERT_EQ(got.size(), static_cast<size_t>(count) + 1) << name;
            EXPECT_EQ(got.front(), kHeader) << name;
            EXPECT_EQ(got[1], valueLine(row)) << name;
            EXPECT_EQ(got.back(), valueLine(row + count - 1)) << name;
            row += count;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(files(), names);
        EXPECT_EQ(view_.lastRowCount, c.rows);
        EXPECT_EQ(view_.rows, c.rows);
    }
}

TEST_F(ExportRunTest, EntryWithoutRowsLeavesNoFileAndTheRunGoesOn) {
    makeStation({{L"Empty", L"none", {}}, {L"T1", L"c", valuesFrom(kStart, 3)}});
    run({"Arc\\Empty - none", "Arc\\T1 - c"});
    EXPECT_EQ(files(), std::vector<std::string>{"Arc#T1 - c.txt"});
    EXPECT_EQ(view_.panel, (std::vector<std::string>{"1 / 2", "2 / 2"}));
}

TEST_F(ExportRunTest, SameEntryTwiceWritesOneFileAndTwelveEntriesEndAt12Of12) {
    makeStation({{L"T1", L"c", valuesFrom(kStart, 5)}});
    run(std::vector<std::string>(12, "Arc\\T1 - c"));
    EXPECT_EQ(files(), std::vector<std::string>{"Arc#T1 - c.txt"});
    EXPECT_EQ(lines(file("Arc#T1 - c.txt")).size(), 6u);
    ASSERT_EQ(view_.panel.size(), 12u);
    EXPECT_EQ(view_.panel.back(), "12 / 12");
}

TEST_F(ExportRunTest, OnlyTheWindowsRowsAreWritten) {
    makeStation({{L"T1", L"c", valuesFrom(kStart, 600)}});
    view_.window.universalStart = kStart.addMinutes(1);
    view_.window.spanCount = 2;
    view_.window.spanUnit = exporting::SpanUnit::Minute;
    run({"Arc\\T1 - c"});
    const std::vector<std::string> got = lines(file("Arc#T1 - c.txt"));
    ASSERT_EQ(got.size(), 1u + 121u); // both ends included
    EXPECT_EQ(got[1].substr(0, 23), "1 05.11.2008 07" + std::string(1, platform::separators().time) + "01" +
                                        std::string(1, platform::separators().time) + "00.0");
}

struct FaultCase {
    platform::faults::Point point;
    int nth;
    unsigned long code;
    const char* cause;
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c) {
    return out << "point " << static_cast<int>(c.point) << " call " << c.nth << " code " << c.code;
}

class ExportRunFault : public ExportRunTest, public testing::WithParamInterface<FaultCase> {};

// Two entries: the first completes, the second fails. Files closed before the error stay whole; the
// file being written is removed; the error names the cause, the file and the entry.
TEST_P(ExportRunFault, EndsTheRunNamesTheFileAndLeavesNoPartialFile) {
    const FaultCase c = GetParam();
    makeStation({{L"A", L"first", valuesFrom(kStart, 10)}, {L"B", L"second", valuesFrom(kStart, 65001)}});
    platform::faults::arm(c.point, c.nth, c.code);
    try {
        run({"Arc\\A - first", "Arc\\B - second", "Arc\\A - first"});
        FAIL() << "the run did not fail";
    } catch (const exporting::ExportError& e) {
        const std::string failed = GetParam().nth == 3 ? "Arc#B - second#_1.txt" : "Arc#B - second.txt";
        EXPECT_EQ(std::string(e.what()),
                  std::string(c.cause) + ". File: " + exported(failed) + ". Entry: Arc\\B - second");
    }
    std::vector<std::string> want = {"Arc#A - first.txt"};
    if (c.nth == 3) want.push_back("Arc#B - second.txt"); // the continuation failed: the first part stays
    EXPECT_EQ(files(), want);
    EXPECT_EQ(lines(file("Arc#A - first.txt")).size(), 11u);
    EXPECT_EQ(view_.panel.size(), 2u) << "the entries after the failing one are not exported";
}

using platform::faults::Point;
INSTANTIATE_TEST_SUITE_P(Codes, ExportRunFault,
                         testing::Values(FaultCase{Point::FileCreate, 2, 3, "Invalid filename"},
                                         FaultCase{Point::FileCreate, 2, 5, "File access denied"},
                                         FaultCase{Point::FileCreate, 2, 32, "I/O error 32"},
                                         FaultCase{Point::FileCreate, 3, 112, "I/O error 112"},
                                         FaultCase{Point::FileWrite, 2, 112, "I/O error 112"},
                                         FaultCase{Point::FileWrite, 2, 5, "File access denied"},
                                         FaultCase{Point::FileClose, 2, 32, "I/O error 32"},
                                         FaultCase{Point::FileClose, 3, 3, "Invalid filename"}));

TEST_F(ExportRunTest, MissingDirectoryIsInvalidFilename) {
    makeStation({{L"T1", L"c", valuesFrom(kStart, 3)}});
    view_.path = file("missing");
    try {
        run({"Arc\\T1 - c"});
        FAIL() << "the run did not fail";
    } catch (const exporting::ExportError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Invalid filename. File: " + file("missing") + "\\Arc#T1 - c.txt. Entry: Arc\\T1 - c");
    }
}

TEST_F(ExportRunTest, NullTimeStampEndsTheRunWithTheDateConversionError) {
    station::ScriptedBackend backend;
    const std::wstring command = L"TAG:R,'Arc\\T1',2008-11-05 07:00:00.000,0000-00-99 00:00:00.000";
    using datasources::Variant;
    backend.answers[command] = {
        {Variant::int32(1), Variant::date(platform::dayCountFromMs(kStart.ms)), Variant::real(1.5)},
        {Variant::int32(2), Variant::null(), Variant::real(2.5)}};
    try {
        run({"Arc\\T1 - c"}, &backend);
        FAIL() << "a Null time stamp was written";
    } catch (const exporting::ExportError& e) {
        EXPECT_EQ(std::string(e.what()), "Could not convert variant of type (Null) into type (Date). File: " +
                                             exported("Arc#T1 - c.txt") + ". Entry: Arc\\T1 - c");
    }
    EXPECT_TRUE(files().empty()) << "the partial file must not stay";
    EXPECT_EQ(backend.executed, std::vector<std::wstring>{command});
}

} // namespace
