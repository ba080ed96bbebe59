// A preview's curve read from the stand-in's archive provider: the columns of a window, bands from MIN
// and MAX per column, raw values where the window holds fewer values than columns, nothing from the
// window's end, a read the user stops, and errors that name the entry.
#include "datasources/Connection.h"
#include "datasources/tests/ScriptedBackend.h"
#include "export/ArchiveCommand.h"
#include "export/EntryReads.h"
#include "platform/CodePage.h"
#include "platform/tests/CivilTimes.h"
#include "preview/Curve.h"
#include "station/Fixture.h"
#include "station/HostPath.h"
#include "station/Settings.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono;
using exporting::HalfOpenWindow;
using platform::SysTime;
using platform::testing::utc;
using preview::Band;

const std::unique_ptr<platform::Zone> kBerlin = platform::zoneFromPosixRule("CET-1CEST,M3.5.0,M10.5.0/3");
const SysTime kStart = utc(2024, 1, 10);
const char* const kEntry = "A\\T - ramp";

// Records what the read told, and stops it at the cancelled() call after `goOnFor` calls.
struct Recorder : preview::CurveProgress {
    int goOnFor = -1; // -1: never stops
    int asked = 0;
    std::vector<std::pair<std::string, std::int64_t>> told;

    void reading(std::string_view what, std::int64_t rows) override { told.emplace_back(what, rows); }
    bool cancelled() override { return goOnFor >= 0 && ++asked > goOnFor; }
};

// A value every second of [from, to), from `first` up by one each second.
std::vector<station::FixtureValue> ramp(SysTime from, SysTime to, double first) {
    std::vector<station::FixtureValue> values;
    for (SysTime t = from; t < to; t += seconds{1})
        values.push_back({t, first + static_cast<double>((t - from) / seconds{1})});
    return values;
}

preview::Curve readFrom(const std::vector<station::FixtureValue>& values, const HalfOpenWindow& window,
                        int width, preview::CurveProgress& progress, bool endIncluded = true,
                        const char* entry = kEntry) {
    station::TempStation station(
        {.databases = {}, .projects = {{L"CC_P_1R", {{L"A", {{L"T", L"c", values}}}}}}});
    station::writeEndSetting(station::pathFromUtf8(station.folder()), endIncluded);
    datasources::Connection archive("ADOConnection_Preview", nullptr, datasources::CursorLocation::Server);
    archive.setConnectionString(platform::fromAnsi(exporting::archiveConnectionString("CC_P_1R")));
    return preview::readCurve(archive, entry, window, width, *kBerlin, progress);
}

TEST(CurveColumns, APeriodOfWholeSecondsPerColumnTheLastOneCut) {
    const struct {
        const char* name;
        milliseconds length;
        int width;
        preview::Columns columns;
    } cases[] = {
        {"an hour on 60 columns", hours{1}, 60, {60, 60}},
        {"an hour on 7 columns", hours{1}, 7, {515, 7}},
        {"ten seconds on 800 columns", seconds{10}, 800, {1, 10}},
        {"a day on 1000 columns", days{1}, 1000, {87, 994}},
        {"no instants", milliseconds{0}, 100, {}},
        {"an end before the start", -hours{1}, 100, {}},
        {"no width", hours{1}, 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(preview::columnsFor({kStart, kStart + c.length}, c.width), c.columns) << c.name;
    preview::Curve curve;
    curve.window = {kStart, kStart + hours{1}};
    curve.columns = preview::columnsFor(curve.window, 7);
    EXPECT_EQ(curve.period(0), (HalfOpenWindow{kStart, kStart + seconds{515}}));
    EXPECT_EQ(curve.period(6), (HalfOpenWindow{kStart + seconds{6 * 515}, kStart + hours{1}}));
}

// An hour on 60 columns: a ramp with a one-second spike in column 7 that no average would show, and
// nothing on the window's end.
TEST(CurveRead, AFullWindowReadsTwoRowsPerColumnAndBandsHoldEachPeriodsExtremes) {
    const HalfOpenWindow window{kStart, kStart + hours{1}};
    std::vector<station::FixtureValue> values = ramp(window.start, window.end, 0);
    values[7 * 60 + 31].value = 1e6;
    Recorder progress;
    const preview::Curve curve = readFrom(values, window, 60, progress);
    ASSERT_FALSE(curve.raw);
    ASSERT_EQ(curve.bands.size(), 60u);
    EXPECT_EQ(curve.rowsRead, 2 * 60);
    for (int k = 0; k < 60; ++k) {
        const Band want{60.0 * k, k == 7 ? 1e6 : 60.0 * k + 59};
        EXPECT_EQ(curve.bands[k], want) << k;
        EXPECT_EQ(curve.bandAt(k), want) << k;
    }
    EXPECT_EQ(curve.bandAt(60), std::nullopt);
    EXPECT_EQ(curve.bandAt(-1), std::nullopt);
    EXPECT_EQ(curve.range(), (Band{0, 1e6}));
    EXPECT_EQ(progress.told, (decltype(progress.told){{"Minimum", 0}, {"Maximum", 60}}));
}

// Five empty minutes: the window's first 61 values say there are values enough for bands, which leave
// the gap empty; the rest of its values stay unread.
TEST(CurveRead, AGapStaysEmptyAfterTheFirstValuesHaveChosenBands) {
    const HalfOpenWindow window{kStart, kStart + hours{1}};
    std::vector<station::FixtureValue> values = ramp(window.start, window.start + minutes{20}, 0);
    const auto after = ramp(window.start + minutes{25}, window.end, 1500);
    values.insert(values.end(), after.begin(), after.end());
    Recorder progress;
    const preview::Curve curve = readFrom(values, window, 60, progress);
    ASSERT_FALSE(curve.raw);
    EXPECT_EQ(curve.rowsRead, 55 + 61 + 55);
    for (int k = 0; k < 60; ++k) {
        const std::optional<Band> want =
            k >= 20 && k < 25 ? std::nullopt : std::optional<Band>(Band{60.0 * k, 60.0 * k + 59});
        EXPECT_EQ(curve.bands[k], want) << k;
    }
    EXPECT_EQ(progress.told, (decltype(progress.told){{"Minimum", 0}, {"Values", 55}, {"Maximum", 116}}));
}

// A minute on 100 columns: a column per second and four values (one Null), drawn as they are.
TEST(CurveRead, FewerValuesThanColumnsAreReadRaw) {
    const HalfOpenWindow window{kStart, kStart + minutes{1}};
    const std::vector<station::FixtureValue> values = {{kStart, 1.5},
                                                       {kStart + seconds{15}, -2},
                                                       {kStart + seconds{20}, std::nullopt},
                                                       {kStart + seconds{45}, 7}};
    Recorder progress;
    const preview::Curve curve = readFrom(values, window, 100, progress);
    ASSERT_TRUE(curve.raw);
    EXPECT_EQ(curve.columns, (preview::Columns{1, 60}));
    EXPECT_TRUE(curve.bands.empty());
    EXPECT_EQ(curve.samples, (std::vector<preview::Sample>{
                                 {kStart, 1.5}, {kStart + seconds{15}, -2}, {kStart + seconds{45}, 7}}));
    EXPECT_EQ(curve.bandAt(15), (Band{-2, -2}));
    EXPECT_EQ(curve.bandAt(16), std::nullopt);
    EXPECT_EQ(curve.range(), (Band{-2, 7}));
    // The minima, then the values (the Null one too).
    EXPECT_EQ(curve.rowsRead, 3 + 4);
    EXPECT_EQ(progress.told, (decltype(progress.told){{"Minimum", 0}, {"Values", 3}}));
}

// A huge value stamped on the window's end belongs to the next window, whichever way the provider
// treats a command's end. The provider sends its row for the second past the end, which counts as read.
TEST(CurveRead, AValueOnTheWindowsEndIsNotDrawn) {
    for (const bool included : {true, false}) {
        SCOPED_TRACE(included ? "end included" : "end excluded");
        const HalfOpenWindow full{kStart, kStart + hours{1}};
        std::vector<station::FixtureValue> values = ramp(full.start, full.end, 0);
        values.push_back({full.end, 1e9});
        Recorder progress;
        const preview::Curve bands = readFrom(values, full, 60, progress, included);
        ASSERT_FALSE(bands.raw);
        EXPECT_EQ(bands.range(), (Band{0, 3599}));
        EXPECT_EQ(bands.rowsRead, 2 * 60 + 2);

        const HalfOpenWindow minute{kStart, kStart + minutes{1}};
        const preview::Curve raw =
            readFrom({{kStart + seconds{30}, 4}, {minute.end, 1e9}}, minute, 100, progress, included);
        ASSERT_TRUE(raw.raw);
        EXPECT_EQ(raw.samples, (std::vector<preview::Sample>{{kStart + seconds{30}, 4}}));
    }
}

// Three hours on 10000 columns: 5400 columns of two seconds, and progress every 4096 rows.
TEST(CurveRead, ProgressComesAtEachReadAndEveryFewThousandRows) {
    const HalfOpenWindow window{kStart, kStart + hours{3}};
    Recorder progress;
    const preview::Curve curve = readFrom(ramp(window.start, window.end, 0), window, 10000, progress);
    EXPECT_EQ(curve.rowsRead, 2 * 5400);
    EXPECT_EQ(progress.told, (decltype(progress.told){
                                 {"Minimum", 0}, {"Minimum", 4096}, {"Maximum", 5400}, {"Maximum", 8192}}));
    EXPECT_EQ(curve.bandAt(5399), (Band{10798, 10799}));
}

// Stopped before the first read, between rows of the first, before the second read and in it: each row
// read counts, and none after the stop.
TEST(CurveRead, CancelStopsTheReadBetweenRowsAndReads) {
    const HalfOpenWindow window{kStart, kStart + hours{1}};
    const auto values = ramp(window.start, window.end, 0);
    const struct {
        int goOnFor;
        std::int64_t rowsRead;
    } cases[] = {{0, 0}, {30, 30}, {59, 59}, {60, 60}, {61, 61}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.goOnFor);
        Recorder progress;
        progress.goOnFor = c.goOnFor;
        try {
            readFrom(values, window, 60, progress);
            ADD_FAILURE() << "not cancelled";
        } catch (const preview::Cancelled& cancelled) {
            EXPECT_EQ(cancelled.rowsRead, c.rowsRead);
        }
        // Asked once more than it went on, and never again.
        EXPECT_EQ(progress.asked, c.goOnFor + 1);
    }
}

TEST(CurveRead, ErrorsNameTheEntry) {
    const HalfOpenWindow window{kStart, kStart + hours{1}};
    Recorder progress;
    try {
        readFrom(ramp(window.start, window.end, 0), window, 60, progress, true, "A\\Missing - gone");
        ADD_FAILURE() << "no error";
    } catch (const preview::CurveError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("Missing\" not found"), std::string::npos) << text;
        EXPECT_TRUE(text.ends_with(". Entry: A\\Missing - gone")) << text;
    }
    // A Null time stamp from the provider: a conversion error, not a crash.
    datasources::testing::ScriptedBackend backend;
    const auto reads = exporting::entryReads(
        kEntry, window, exporting::Aggregation{60, exporting::Aggregation::Min}, *kBerlin);
    ASSERT_EQ(reads.size(), 1u);
    backend.answers[platform::fromAnsi(reads[0].command)] = {
        {datasources::Variant::int32(1), datasources::Variant::date(platform::dayCount(kStart)),
         datasources::Variant::real(1)},
        {datasources::Variant::int32(2), datasources::Variant::null(), datasources::Variant::real(2)}};
    datasources::Connection archive("ADOConnection_Preview", &backend, datasources::CursorLocation::Server);
    archive.setConnectionString(platform::fromAnsi(exporting::archiveConnectionString("CC_P_1R")));
    try {
        preview::readCurve(archive, kEntry, window, 60, *kBerlin, progress);
        ADD_FAILURE() << "no error";
    } catch (const preview::CurveError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Could not convert variant of type (Null) into type (Date). Entry: " + std::string(kEntry));
    }
    EXPECT_EQ(backend.executed.size(), 1u);
}

// The provider's values come in any numeric type, decimal included; text has no place on an axis.
TEST(CurveRead, EveryNumericTypeIsDrawnAndTextIsAnError) {
    using datasources::Variant;
    const HalfOpenWindow window{kStart, kStart + hours{1}};
    const auto at = [](int quarter) {
        return Variant::date(platform::dayCount(kStart + minutes{15 * quarter}));
    };
    const std::vector<Variant> values = {Variant::int32(-3), Variant::currency(12'500),
                                         Variant::decimal({1, true, 0, 25}),
                                         Variant::fromReal(datasources::VarType::Real4, 0.5)};
    datasources::testing::ScriptedBackend backend;
    for (const auto kind : {exporting::Aggregation::Min, exporting::Aggregation::Max}) {
        const auto reads = exporting::entryReads(kEntry, window, exporting::Aggregation{900, kind}, *kBerlin);
        ASSERT_EQ(reads.size(), 1u);
        auto& rows = backend.answers[platform::fromAnsi(reads[0].command)];
        for (int q = 0; q < 4; ++q)
            rows.push_back({Variant::int32(q + 1), at(q), values[static_cast<std::size_t>(q)]});
    }
    datasources::Connection archive("ADOConnection_Preview", &backend, datasources::CursorLocation::Server);
    archive.setConnectionString(platform::fromAnsi(exporting::archiveConnectionString("CC_P_1R")));
    Recorder progress;
    const preview::Curve curve = preview::readCurve(archive, kEntry, window, 4, *kBerlin, progress);
    EXPECT_EQ(curve.bands, (std::vector<std::optional<Band>>{Band{-3, -3}, Band{1.25, 1.25}, Band{-2.5, -2.5},
                                                             Band{0.5, 0.5}}));

    for (auto& [command, rows] : backend.answers)
        rows[1][2] = Variant::text(L"1.25");
    try {
        preview::readCurve(archive, kEntry, window, 4, *kBerlin, progress);
        ADD_FAILURE() << "no error";
    } catch (const preview::CurveError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Could not convert variant of type (String) into type (Double). Entry: " +
                      std::string(kEntry));
    }
}

} // namespace
