// The preview window over a stand-in station: how it opens from the selected-tags list, the curve's
// pixels against a drawing made from the series itself, the window's message loop while a preview
// reads, closing during a read, and errors in the status line.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/Preview.h"
#include "app/Unit1.h"
#include "platform/CodePage.h"
#include "platform/Regional.h"
#include "platform/tests/CivilTimes.h"
#include "platform/tests/TempFolder.h"
#include "station/ExecuteTime.h"
#include "station/Fixture.h"
#include "ui/tests/Testing.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using platform::SysTime;
using platform::testing::local;
using station::FixtureTag;
using station::FixtureValue;
using std::chrono::seconds;

// Central Europe, summer time: the window runs 1000 minutes from 00:00 local time, 22:00 UTC.
constexpr SysTime kStart = platform::testing::utc(2008, 10, 19, 22);
constexpr int kColumns = 1000; // wider than a new preview's plot at 96 and 144 dpi
constexpr seconds kPeriod{60};
constexpr double kSpike = 5000;

// A value every 10 s: a ramp (the value is the number of the value), a gap from minute 200 to 259,
// and at 400 min 35 s a spike that only a band from the minimum to the maximum shows.
std::vector<FixtureValue> curveValues() {
    std::vector<FixtureValue> values;
    for (int i = 0; i < kColumns * 6; ++i) {
        const int minute = i / 6;
        if (minute >= 200 && minute < 260) continue;
        values.push_back({kStart + seconds{10 * i}, static_cast<double>(i)});
    }
    values.push_back({kStart + seconds{400 * 60 + 35}, kSpike});
    return values;
}

std::vector<FixtureValue> fewValues() {
    return {{kStart + std::chrono::hours{1}, 1.0},
            {kStart + std::chrono::hours{3}, 4.0},
            {kStart + std::chrono::hours{3} + seconds{1}, std::nullopt},
            {kStart + std::chrono::hours{7}, 2.0},
            {kStart + kColumns * kPeriod, 99.0}};
}

class Preview : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        station_ = new station::TempStation({
            .databases = {},
            .projects = {{L"CC_P_1R",
                          {{L"Arc",
                            {FixtureTag{L"Curve", L"ramp, gap and spike", curveValues()},
                             FixtureTag{L"Few", L"five values", fewValues()},
                             FixtureTag{L"None", L"no values"}}}}}},
        });
    }
    static void TearDownTestSuite() {
        delete station_;
        station_ = nullptr;
    }
    void SetUp() override {
        form_.setZone(*zone_);
        form_.show();
        form_.setState(TForm1::State::Expanded);
        form_.DateTimePicker_Start_Date.setValue(local(2008, 10, 20));
        form_.DateTimePicker_Start_Time.setValue(exporting::kTimePickerDay);
        form_.RadioButton_EndTime.setChecked(true);
        form_.RadioButton_TimeRange.setChecked(false);
        form_.DateTimePicker_End_Date.setValue(local(2008, 10, 20));
        form_.DateTimePicker_End_Time.setValue(exporting::kTimePickerDay + std::chrono::hours{16} +
                                               std::chrono::minutes{40});
        for (const wchar_t* e : {L"Arc\\Curve - ramp, gap and spike", L"Arc\\Few - five values",
                                 L"Arc\\None - no values", L"Arc\\Missing - not archived"})
            form_.ListBox_Selected_Tags.add(e);
    }
    void TearDown() override {
        station::writeSlowSetting(station_->folder(), 0);
        finishPreviewReads();
    }

    // A preview of an entry whose plot is exactly `plot` pixels wide, shown and read.
    std::unique_ptr<TPreview> openPreview(const std::string& entry, int dpi = 96, int plot = kColumns) {
        auto p = std::make_unique<TPreview>(
            form_.handle(),
            PreviewRequest{"CC_P_1R", {}, entry, {kStart, kStart + kColumns * kPeriod}, zone_.get()}, dpi);
        p->show();
        // Sized once shown, as a user does, until the plot is `plot` wide and read for that width: a wider
        // plot is read again, and the value labels that come with the curve take room from the plot.
        for (int i = 0; i < 3000; ++i) {
            const RECT r = p->Chart.plotRect();
            if (r.right - r.left == plot && p->readWidth() == plot && !p->reading()) break;
            if (r.right - r.left != plot) {
                RECT outer;
                GetWindowRect(p->handle(), &outer);
                SetWindowPos(p->handle(), nullptr, 0, 0, outer.right - outer.left + plot - (r.right - r.left),
                             outer.bottom - outer.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            Sleep(10);
            ui::testing::pump();
        }
        EXPECT_FALSE(p->reading());
        return p;
    }

    static bool waitForRead(TPreview& p) {
        for (int i = 0; i < 3000 && p.reading(); ++i) {
            Sleep(10);
            ui::testing::pump();
        }
        return !p.reading();
    }

    std::unique_ptr<platform::Zone> zone_ = platform::zoneFromPosixRule("CET-1CEST,M3.5.0,M10.5.0/3");
    ui::testing::RecordingDialogs dialogs_;
    TForm1 form_{96};
    static station::TempStation* station_;
};
station::TempStation* Preview::station_ = nullptr;

// The chart as the screen shows it: its pixels, 0x00RRGGBB.
struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
    bool curve(int x, int y) const {
        return rgb[static_cast<std::size_t>(y) * width + x] ==
               ((GetRValue(ui::Chart::kCurve) << 16) | (GetGValue(ui::Chart::kCurve) << 8) |
                GetBValue(ui::Chart::kCurve));
    }
};
Pixels pixelsOf(const ui::Chart& chart) {
    RECT client;
    GetClientRect(chart.handle(), &client);
    Pixels p{client.right, client.bottom, {}};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = p.width;
    info.bmiHeader.biHeight = -p.height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    chart.paintTo(dc);
    GdiFlush();
    const auto* data = static_cast<const std::uint32_t*>(bits);
    for (int i = 0; i < p.width * p.height; ++i)
        p.rgb.push_back(data[i] & 0xFFFFFF);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return p;
}

TEST_F(Preview, TheCurveIsTheBandOfEachMinuteAtBothResolutions) {
    // The reference: each minute's smallest and largest value from the series itself, as pixel rows
    // of the plot from the value axis that the chart shows.
    std::map<int, std::pair<double, double>> minutes;
    for (const FixtureValue& v : curveValues()) {
        const int column = static_cast<int>((v.time - kStart) / kPeriod);
        auto [it, fresh] = minutes.try_emplace(column, *v.value, *v.value);
        it->second = {std::min(it->second.first, *v.value), std::max(it->second.second, *v.value)};
    }
    for (const int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        const std::unique_ptr<TPreview> p = openPreview("Arc\\Curve - ramp, gap and spike", dpi);
        ASSERT_NE(p->curve(), nullptr) << platform::toAnsi(p->StatusBar.panelText(0));
        EXPECT_FALSE(p->curve()->raw);
        // The minima, the first values that a gap asks for (one more than the columns), the maxima; the
        // gap's minutes send no rows.
        EXPECT_EQ(p->curve()->rowsRead, 2 * (kColumns - 60) + kColumns + 1);
        const RECT plot = p->Chart.plotRect();
        ASSERT_EQ(plot.right - plot.left, kColumns);
        const Pixels pixels = pixelsOf(p->Chart);
        const double low = p->Chart.data().low, high = p->Chart.data().high;
        const int rows = plot.bottom - plot.top;
        const auto rowOf = [&](double v) {
            return plot.bottom - 1 - static_cast<int>(std::lround((v - low) / (high - low) * (rows - 1)));
        };
        int wrong = 0, gapColumns = 0;
        for (int column = 0; column < kColumns; ++column) {
            const auto found = minutes.find(column);
            gapColumns += found == minutes.end();
            for (int y = plot.top + 1; y < plot.bottom - 1; ++y) {
                const bool want = found != minutes.end() && y >= rowOf(found->second.second) &&
                                  y <= rowOf(found->second.first);
                if (pixels.curve(plot.left + column, y) != want && ++wrong <= 5)
                    ADD_FAILURE() << "column " << column << ", row " << y - plot.top << ": "
                                  << (want ? "no curve" : "curve");
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(gapColumns, 60);
        // The spike reaches the top of the plot's values, in its minute alone.
        EXPECT_TRUE(pixels.curve(plot.left + 400, rowOf(kSpike)));
        EXPECT_FALSE(pixels.curve(plot.left + 399, rowOf(kSpike)));
        EXPECT_FALSE(pixels.curve(plot.left + 401, rowOf(kSpike)));
    }
}

TEST_F(Preview, FewerValuesThanColumnsAreReadRawAndDrawnAsPoints) {
    const std::unique_ptr<TPreview> p = openPreview("Arc\\Few - five values");
    ASSERT_NE(p->curve(), nullptr);
    EXPECT_TRUE(p->curve()->raw);
    // The value on the window's end belongs to the next window; the Null is no point.
    ASSERT_EQ(p->curve()->samples.size(), 3u);
    EXPECT_EQ(p->Chart.data().points.size(), 3u);
    EXPECT_TRUE(p->Chart.data().bands.empty());
    const Pixels pixels = pixelsOf(p->Chart);
    const RECT plot = p->Chart.plotRect();
    int curve = 0;
    for (int y = plot.top; y < plot.bottom; ++y)
        for (int x = plot.left; x < plot.right; ++x)
            curve += pixels.curve(x, y);
    EXPECT_GT(curve, 200) << "the lines between the points";
    EXPECT_NE(p->StatusBar.panelText(0).find(L"3 values read"), std::wstring::npos);
}

TEST_F(Preview, WithoutValuesOrWithErrorsTheStatusLineSaysSoAndNoBoxComes) {
    const struct {
        const char* entry;
        const wchar_t* status;
    } cases[] = {
        {"Arc\\None - no values", L"values read"},
        {"Arc\\Missing - not archived", L"Missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const std::unique_ptr<TPreview> p = openPreview(c.entry);
        EXPECT_NE(p->StatusBar.panelText(0).find(c.status), std::wstring::npos)
            << platform::toAnsi(p->StatusBar.panelText(0));
        EXPECT_TRUE(p->Chart.data().bands.empty() && p->Chart.data().points.empty());
    }
    EXPECT_TRUE(dialogs_.boxes.empty());
}

TEST_F(Preview, OpensFromTheListWithF3AndTheContextMenuAndClosesWithEscapeAndTheWindow) {
    ui::ListBox& list = form_.ListBox_Selected_Tags;
    // With nothing selected, neither opens one.
    ui::testing::key(list.handle(), VK_F3);
    EXPECT_TRUE(form_.previews().empty());

    list.setSelected(1);
    ui::testing::key(list.handle(), VK_F3);
    ASSERT_EQ(form_.previews().size(), 1u);
    EXPECT_EQ(form_.previews()[0]->text(), L"Arc\\Few - five values");
    EXPECT_EQ(list.count(), 4) << "F3 takes nothing from the list";

    // A right click on an entry selects it and offers the preview; dismissed, the menu opens none.
    RECT item;
    SendMessageW(list.handle(), LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    POINT at{item.left + 5, item.top + 2};
    ClientToScreen(list.handle(), &at);
    SendMessageW(list.handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list.handle()),
                 MAKELPARAM(at.x, at.y));
    ASSERT_EQ(dialogs_.menus.size(), 1u);
    EXPECT_EQ(dialogs_.menus[0].items, std::vector<std::wstring>{L"Preview\u2026\tF3"});
    EXPECT_EQ(list.selected(), 0);
    EXPECT_EQ(form_.previews().size(), 1u);
    dialogs_.menuAnswer = 0;
    SendMessageW(list.handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list.handle()),
                 MAKELPARAM(at.x, at.y));
    ASSERT_EQ(form_.previews().size(), 2u);
    EXPECT_EQ(form_.previews()[1]->text(), L"Arc\\Curve - ramp, gap and spike");

    // Escape closes the preview it is pressed in, and only it.
    TPreview* first = form_.previews()[0];
    ui::testing::key(first->handle(), VK_ESCAPE);
    EXPECT_TRUE(first->closed());
    EXPECT_FALSE(IsWindowVisible(first->handle()));
    ASSERT_EQ(form_.previews().size(), 1u);
    EXPECT_FALSE(form_.closed());

    // The double-click keeps its meaning: it takes the entry off the list.
    ui::testing::doubleClick(list);
    EXPECT_EQ(list.count(), 3);

    TPreview* second = form_.previews()[0];
    form_.close();
    EXPECT_TRUE(second->closed());
    EXPECT_FALSE(IsWindowVisible(second->handle()));
    EXPECT_EQ(ui::runMessageLoop(), 0) << "the window's close ends the program";
}

// The user's time separator, as the pickers and the files write times.
std::wstring timeSeparator() {
    return platform::fromAnsi(std::string(1, platform::separators().time));
}

TEST_F(Preview, PointingAtAColumnShowsItsPeriodAndValuesAndLeavingBringsTheStatusBack) {
    const std::unique_ptr<TPreview> p = openPreview("Arc\\Curve - ramp, gap and spike");
    ASSERT_NE(p->curve(), nullptr);
    const std::wstring status = p->StatusBar.panelText(0);
    EXPECT_NE(status.find(L"Minimum and maximum of 1000 periods"), std::wstring::npos)
        << platform::toAnsi(status);
    ASSERT_EQ(p->StatusBar.panelCount(), 1);
    const RECT plot = p->Chart.plotRect();
    const int y = (plot.top + plot.bottom) / 2;
    const auto point = [&](int x) { SendMessageW(p->Chart.handle(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); };
    const std::wstring sep = timeSeparator();
    const auto clock = [&](const wchar_t* h, const wchar_t* m) {
        return std::wstring(h) + sep + m + sep + L"00";
    };
    const std::wstring day = platform::shortDateText(local(2008, 10, 20));
    // Column c is minute c from 00:00 local time (summer time, UTC+2).
    const struct {
        int column;
        std::wstring period;
        std::wstring values;
    } cases[] = {
        {400, day + L" " + clock(L"06", L"40") + L" \u2013 " + clock(L"06", L"41"),
         L"Minimum 2400   Maximum 5000"},
        {0, day + L" " + clock(L"00", L"00") + L" \u2013 " + clock(L"00", L"01"), L"Minimum 0   Maximum 5"},
        {230, day + L" " + clock(L"03", L"50") + L" \u2013 " + clock(L"03", L"51"), L"No values"},
        {999, day + L" " + clock(L"16", L"39") + L" \u2013 " + clock(L"16", L"40"),
         L"Minimum 5994   Maximum 5999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        point(plot.left + c.column);
        ASSERT_EQ(p->StatusBar.panelCount(), 2);
        EXPECT_EQ(p->StatusBar.panelText(0), c.period) << platform::toAnsi(p->StatusBar.panelText(0));
        EXPECT_EQ(p->StatusBar.panelText(1), c.values) << platform::toAnsi(p->StatusBar.panelText(1));
    }
    // Leaving the plot, over the value axis or out of the chart: the reading's status again.
    point(plot.left - 2);
    EXPECT_EQ(p->StatusBar.panelCount(), 1);
    EXPECT_EQ(p->StatusBar.panelText(0), status);
    point(plot.left + 10);
    EXPECT_EQ(p->StatusBar.panelCount(), 2);
    SendMessageW(p->Chart.handle(), WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(p->StatusBar.panelCount(), 1);
    EXPECT_EQ(p->StatusBar.panelText(0), status);
}

// The time axis on the 24-hour clock with the user's time separator, as the pickers show times: the
// window from 00:00 to 16:40 has afternoon ticks at 14:00 and 16:00, never "2:00 PM".
TEST_F(Preview, TheTimeAxisIsLabelledOnThe24HourClock) {
    const std::unique_ptr<TPreview> p = openPreview("Arc\\Few - five values");
    const std::vector<ui::ChartTick>& ticks = p->Chart.data().timeTicks;
    ASSERT_GE(ticks.size(), 3u);
    const std::wstring sep = timeSeparator();
    std::vector<std::wstring> times;
    for (const ui::ChartTick& t : ticks) {
        const std::wstring time = t.label.substr(0, t.label.find(L'\n'));
        times.push_back(time);
        EXPECT_EQ(time.size(), 5u) << platform::toAnsi(t.label);
        EXPECT_EQ(time.substr(2, sep.size()), sep) << platform::toAnsi(t.label);
    }
    EXPECT_EQ(times.front(), L"00" + sep + L"00");
    EXPECT_NE(std::find(times.begin(), times.end(), L"14" + sep + L"00"), times.end());
    EXPECT_NE(std::find(times.begin(), times.end(), L"16" + sep + L"00"), times.end());
    // The first tick names its day in the user's short date.
    EXPECT_EQ(ticks.front().label, times.front() + L"\n" + platform::shortDateText(local(2008, 10, 20)));
}

// The longest time the window's thread spends between two messages while `busy` holds, with a timer
// ticking every 10 ms.
std::int64_t longestGapWhile(const std::function<bool()>& busy, int atMostMs = 30000) {
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, nullptr);
    const auto now = [] { return static_cast<std::int64_t>(GetTickCount64()); };
    const std::int64_t until = now() + atMostMs;
    std::int64_t last = now(), longest = 0;
    MSG m;
    while (busy() && now() < until) {
        if (GetMessageW(&m, nullptr, 0, 0) <= 0) break;
        ui::dispatchMessage(m);
        longest = std::max(longest, now() - last);
        last = now();
    }
    KillTimer(nullptr, timer);
    return longest;
}

TEST_F(Preview, TheWindowNeverWaitsForAReadAndClosingDuringOneCancelsIt) {
    // Each provider's Execute takes a second: a read takes two.
    station::writeSlowSetting(station_->folder(), 1);
    auto p = std::make_unique<TPreview>(form_.handle(),
                                        PreviewRequest{"CC_P_1R",
                                                       {},
                                                       "Arc\\Curve - ramp, gap and spike",
                                                       {kStart, kStart + kColumns * kPeriod},
                                                       zone_.get()},
                                        96);
    p->show();
    const std::int64_t gap = longestGapWhile([&] { return p->reading(); });
    ASSERT_NE(p->curve(), nullptr);
    EXPECT_LT(gap, 150);
    std::printf("[ figure ] longest message-loop gap while a preview read: %lld ms\n",
                static_cast<long long>(gap));

    // Closed a moment into the next read: the window goes at once, the read ends on its own, and no
    // message of it reaches the closed window.
    TPreview& second = *p;
    second.Chart.setData({});
    SetWindowPos(second.handle(), nullptr, 0, 0, 900, 400, SWP_NOMOVE | SWP_NOZORDER);
    const std::int64_t waited = longestGapWhile([&] { return !second.reading(); }, 2000);
    ASSERT_TRUE(second.reading()) << "a wider plot is read again";
    EXPECT_LT(waited, 150);
    ui::testing::key(second.handle(), VK_ESCAPE);
    EXPECT_TRUE(second.closed());
    EXPECT_FALSE(second.reading());
    const std::int64_t afterClose = longestGapWhile([] { return true; }, 2500);
    EXPECT_LT(afterClose, 150);
    const auto joined = GetTickCount64();
    finishPreviewReads();
    EXPECT_LT(GetTickCount64() - joined, 3000u);
    p.reset();

    // The station is as it was for the next one.
    station::writeSlowSetting(station_->folder(), 0);
    const std::unique_ptr<TPreview> next = openPreview("Arc\\Few - five values");
    EXPECT_NE(next->curve(), nullptr);
}

// A read's message that arrives after another read has started (it was posted before the preview let
// go of its read) is dropped: it neither ends the read under way nor makes the window wait for it.
TEST_F(Preview, AMessageOfAReadThatIsNoLongerCurrentIsDropped) {
    const std::unique_ptr<TPreview> p = openPreview("Arc\\Curve - ramp, gap and spike");
    ASSERT_NE(p->curve(), nullptr);
    const unsigned before = p->readNumber();
    // A wider plot is read again, each of the provider's Executes taking a second.
    station::writeSlowSetting(station_->folder(), 1);
    SetWindowPos(p->handle(), nullptr, 0, 0, 1300, 400, SWP_NOMOVE | SWP_NOZORDER);
    longestGapWhile([&] { return !p->reading(); }, 2000);
    ASSERT_TRUE(p->reading());
    ASSERT_GT(p->readNumber(), before);
    PostMessageW(p->handle(), TPreview::kReadProgress, before, 0);
    PostMessageW(p->handle(), TPreview::kReadDone, before, 0);
    const std::int64_t gap = longestGapWhile([] { return true; }, 300);
    EXPECT_LT(gap, 150);
    EXPECT_TRUE(p->reading()) << "the read under way goes on";
    // Its own message ends it.
    EXPECT_TRUE(waitForRead(*p));
    ASSERT_NE(p->curve(), nullptr);
    EXPECT_GT(p->curve()->columns.count, kColumns);
}

} // namespace
} // namespace app
