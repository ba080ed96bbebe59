// The wide file keeps every value in order: each column holds its entry's values as the provider
// delivered them, once each, also where an entry has two values at one time stamp or its time stamps
// go back. Its path and its temporary files' paths are checked for length before any row is read.
#include "export/WideCsv.h"

#include "datasources/tests/ScriptedBackend.h"
#include "export/ExportRun.h"
#include "export/tests/ExportHarness.h"
#include "platform/Regional.h"
#include "platform/tests/CivilTimes.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>
#include <random>

namespace {

using datasources::Variant;
using platform::SysTime;
using platform::testing::fileNames;
using platform::testing::linesOf;

const SysTime kStart = platform::testing::utc(2008, 11, 5, 7);

std::wstring commandOf(const std::string& tag) {
    return L"TAG:R,'Arc\\" + std::wstring(tag.begin(), tag.end()) +
           L"',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000";
}

// An entry's rows: a second after the window's start and a value each.
using Values = std::vector<std::pair<int, int>>;

datasources::testing::ScriptedBackend::Rows rowsOf(const Values& values) {
    datasources::testing::ScriptedBackend::Rows rows;
    for (const auto& [second, value] : values)
        rows.push_back({Variant::int32(0),
                        Variant::date(platform::dayCount(kStart + std::chrono::seconds{second})),
                        Variant::real(value), Variant::int32(100 + value)});
    return rows;
}

class WideCsv : public testing::Test {
  protected:
    // Exports the tags X and Y (and more when given) into wide.csv; returns the error, empty when none.
    std::string exportWide(const std::vector<Values>& tags, bool quality = false, std::string path = {}) {
        std::vector<std::string> entries;
        for (std::size_t i = 0; i < tags.size(); ++i) {
            const std::string tag(1, static_cast<char>('X' + i));
            entries.push_back("Arc\\" + tag + " - c");
            backend_.answers[commandOf(tag)] = rowsOf(tags[i]);
        }
        exporting::ExportRequest request{"CC_P_1R", entries, folder_.path().string(),
                                         exporting::testing::daysFrom(kStart, 1)};
        request.format = exporting::FileFormat::WideCsv;
        request.quality = quality;
        request.widePath = path.empty() ? folder_.file("wide.csv") : path;
        datasources::Connection archive("ADOConnection_ArchiveData", &backend_,
                                        datasources::CursorLocation::Server);
        exporting::testing::RecordingView view;
        try {
            exporting::runExport(request, archive, view);
        } catch (const exporting::ExportError& e) {
            return e.what();
        }
        return {};
    }

    // UTC and Local of a second after the start, as the wide file writes them, three hours east.
    static std::string times(int second, char separator) {
        const std::string s = std::to_string(second / 10) + std::to_string(second % 10);
        const char decimal = platform::separators().decimal;
        return "2008-11-05 07:00:" + s + decimal + "000" + separator + "2008-11-05 10:00:" + s + decimal +
               "000";
    }

    platform::testing::TempFolder folder_;
    datasources::testing::ScriptedBackend backend_;
};

TEST_F(WideCsv, EachColumnHoldsItsValuesInTheOrderDelivered) {
    const char s = exporting::csvSeparator(platform::separators());
    const std::string sep(1, s);
    const auto row = [&](int second, std::vector<std::string> cells) {
        std::string line = times(second, s);
        for (const std::string& c : cells)
            line += sep + c;
        return line;
    };
    const struct {
        const char* what;
        std::vector<Values> tags;
        bool quality;
        std::vector<std::string> rows; // after the header
    } cases[] = {
        {"time stamps ascending",
         {{{0, 1}, {2, 2}}, {{1, 3}, {2, 4}}},
         false,
         {row(0, {"1", ""}), row(1, {"", "3"}), row(2, {"2", "4"})}},
        {"a second value at one time stamp: a second row with the same UTC",
         {{{0, 1}, {0, 2}, {1, 3}}, {{0, 4}, {1, 5}}},
         false,
         {row(0, {"1", "4"}), row(0, {"2", ""}), row(1, {"3", "5"})}},
        {"both entries twice at one time stamp",
         {{{0, 1}, {0, 2}}, {{0, 3}, {0, 4}}},
         false,
         {row(0, {"1", "3"}), row(0, {"2", "4"})}},
        {"an entry's time stamps go back: so do the rows",
         {{{5, 1}, {1, 2}, {6, 3}}, {{1, 4}, {5, 5}, {6, 6}}},
         false,
         {row(1, {"", "4"}), row(5, {"1", "5"}), row(1, {"2", ""}), row(6, {"3", "6"})}},
        {"both go back",
         {{{2, 1}, {0, 2}}, {{2, 3}, {0, 4}}},
         false,
         {row(2, {"1", "3"}), row(0, {"2", "4"})}},
        {"with quality, each beside its value",
         {{{0, 1}, {0, 2}, {1, 3}}, {{1, 4}, {0, 5}}},
         true,
         {row(0, {"1", "101", "", ""}), row(0, {"2", "102", "", ""}), row(1, {"3", "103", "4", "104"}),
          row(0, {"", "", "5", "105"})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        folder_.clear();
        ASSERT_EQ(exportWide(c.tags, c.quality), "");
        std::vector<std::string> lines = linesOf(folder_.path() / "wide.csv");
        ASSERT_FALSE(lines.empty());
        lines.erase(lines.begin());
        EXPECT_EQ(lines, c.rows);
    }
}

// Three entries of random time stamps, many of them repeated and going back: the column of each holds
// its values in order, every row has every field, and no value is left out.
TEST_F(WideCsv, KeepsEveryValueOfUnorderedEntries) {
    std::mt19937 random(11);
    std::vector<Values> tags(3);
    int value = 0;
    for (Values& tag : tags)
        for (int i = 0; i < 400; ++i)
            tag.push_back({static_cast<int>(random() % 30), ++value});
    ASSERT_EQ(exportWide(tags), "");
    const char s = exporting::csvSeparator(platform::separators());
    std::vector<std::string> lines = linesOf(folder_.path() / "wide.csv");
    ASSERT_FALSE(lines.empty());
    lines.erase(lines.begin());
    std::vector<std::vector<int>> columns(tags.size());
    for (const std::string& line : lines) {
        std::vector<std::string> fields(1);
        for (char ch : line)
            if (ch == s)
                fields.emplace_back();
            else
                fields.back() += ch;
        ASSERT_EQ(fields.size(), 2 + tags.size()) << line;
        std::size_t filled = 0;
        for (std::size_t k = 0; k < tags.size(); ++k) {
            if (fields[2 + k].empty()) continue;
            ++filled;
            columns[k].push_back(std::stoi(fields[2 + k]));
            ASSERT_LE(columns[k].size(), tags[k].size()) << "column " << k << " holds a value too many";
            // The row's time is the value's own.
            const auto& delivered = tags[k][columns[k].size() - 1];
            EXPECT_EQ(fields[0] + s + fields[1], times(delivered.first, s)) << line;
        }
        EXPECT_GT(filled, 0u) << "a row without values: " << line;
    }
    for (std::size_t k = 0; k < tags.size(); ++k) {
        std::vector<int> expected;
        for (const auto& [second, v] : tags[k])
            expected.push_back(v);
        EXPECT_EQ(columns[k], expected) << "column " << k;
    }
}

// The file's path and its temporary files' paths (~Tarvello-<run>-<n>.tmp beside it) must stay below
// 260 characters: checked before the provider is asked for any row, the error names the file.
TEST_F(WideCsv, PathsOfTheFileAndItsTemporariesAreCheckedBeforeAnyRowIsRead) {
    // A folder whose path, with its separator, has `length` characters.
    const auto folderOf = [&](std::size_t length) {
        std::filesystem::path folder = folder_.path();
        for (std::size_t left = length - 1 - folder.string().size(); left > 0;) {
            // A separator and a name; a long way in names of 100 characters, leaving two at least.
            const std::size_t name = left - 1 > 100 ? std::min<std::size_t>(100, left - 3) : left - 1;
            folder /= std::string(name, 'd');
            left -= name + 1;
        }
        std::filesystem::create_directories(folder);
        EXPECT_EQ(folder.string().size() + 1, length);
        return folder.string() + "/";
    };
    const struct {
        const char* what;
        std::string path;
        bool fits;
    } cases[] = {
        {"both fit", folderOf(200) + "wide.csv", true},
        {"the file fits, a temporary file does not", folderOf(240) + "wide.csv", false},
        {"the file does not fit", folderOf(240) + std::string(20, 'w') + ".csv", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        backend_.executed.clear();
        const std::string error = exportWide({{{0, 1}}, {{1, 2}}}, false, c.path);
        if (c.fits) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(backend_.executed.size(), 2u);
            EXPECT_TRUE(std::filesystem::exists(c.path));
            continue;
        }
        EXPECT_NE(error.find("a path must stay below 260"), std::string::npos) << error;
        EXPECT_TRUE(error.ends_with(". File: " + c.path)) << error;
        EXPECT_TRUE(backend_.executed.empty()) << "a query ran before the paths were checked";
        EXPECT_EQ(fileNames(std::filesystem::path(c.path).parent_path()), std::vector<std::string>{});
    }
}

} // namespace
