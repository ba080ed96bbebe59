// Long use of the window in one process: many export runs leak no handles, GDI or USER objects, and a
// run over a thousand entries completes.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "platform/CodePage.h"
#include "platform/tests/CivilTimes.h"
#include "platform/tests/TempFolder.h"
#include "station/Fixture.h"
#include "ui/tests/Testing.h"

namespace app {
namespace {

namespace fs = std::filesystem;

struct Resources {
    DWORD gdi = 0;
    DWORD user = 0;
    DWORD handles = 0;
};

// Wine counts neither (GetGuiResources and GetProcessHandleCount give 0). There a count of live objects
// is read from the handle slots: Wine reuses freed slots before taking new ones, so once a burst of
// fresh objects has used up every freed slot the highest slot it reaches is the live count plus the
// burst. The burst is far larger than the window ever holds at once. GDI and USER slots are reused last
// freed first: the burst goes in reverse, so that the next burst takes its slots from the lowest up and
// reaches no higher than it needs (in creation order it would reach this burst's highest slot again, and
// a count could never fall).
template <class Create, class Destroy>
DWORD liveObjectsBySlot(Create create, Destroy destroy, UINT_PTR slotStep = 1) {
    constexpr int kBurst = 3000;
    std::vector<HANDLE> burst;
    burst.reserve(kBurst);
    UINT_PTR highest = 0;
    for (int i = 0; i < kBurst; ++i) {
        HANDLE h = create();
        if (!h) break;
        burst.push_back(h);
        highest = std::max(highest, (reinterpret_cast<UINT_PTR>(h) & 0xFFFF) / slotStep);
    }
    for (auto h = burst.rbegin(); h != burst.rend(); ++h)
        destroy(*h);
    return static_cast<DWORD>(highest - burst.size());
}

Resources resources() {
    Resources r;
    r.gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    r.user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    GetProcessHandleCount(GetCurrentProcess(), &r.handles);
    if (r.gdi == 0)
        r.gdi = liveObjectsBySlot([] { return static_cast<HANDLE>(CreateSolidBrush(RGB(1, 2, 3))); },
                                  [](HANDLE h) { DeleteObject(static_cast<HGDIOBJ>(h)); });
    if (r.user == 0) // USER handles step by 2
        r.user = liveObjectsBySlot([] { return static_cast<HANDLE>(CreateMenu()); },
                                   [](HANDLE h) { DestroyMenu(static_cast<HMENU>(h)); }, 2);
    if (r.handles == 0) // kernel handles step by 4
        r.handles = liveObjectsBySlot([] { return CreateEventW(nullptr, FALSE, FALSE, nullptr); },
                                      [](HANDLE h) { CloseHandle(h); }, 4);
    return r;
}

class LongUse : public ::testing::Test {
  protected:
    void TearDown() override {
        form_.reset();
        station_.reset();
    }

    // Form1 expanded on a station of `tags` tags T0, T1, ... of `values` values each, in archive Arc.
    TForm1& open(int tags, int values) {
        const platform::SysTime start = platform::testing::utc(2008, 11, 5, 7);
        std::vector<station::FixtureTag> fixture;
        for (int t = 0; t < tags; ++t) {
            std::vector<station::FixtureValue> v;
            for (int i = 0; i < values; ++i)
                v.push_back({start + platform::Milliseconds{i * 1000LL}, static_cast<double>(i)});
            fixture.push_back({L"T" + std::to_wstring(t), L"c", std::move(v)});
        }
        station_ = std::make_unique<station::TempStation>(station::FixtureStation{
            .databases = {}, .projects = {{L"CC_P_1R", {{L"Arc", std::move(fixture)}}}}});
        form_ = std::make_unique<TForm1>(96);
        form_->show();
        form_->setState(TForm1::State::Expanded);
        form_->Edit_Export_Path.setText(folder_.path().wstring());
        // Two days before the values, whatever the time picker and the zone say, for 99 days.
        form_->DateTimePicker_Start_Date.setValue(platform::testing::local(2008, 11, 3));
        form_->SpinEdit_x_Factor.setValue(99);
        form_->RadioButton_TimeRange.setChecked(true);
        ui::testing::pump();
        return *form_;
    }

    ui::testing::RecordingDialogs dialogs_;
    platform::testing::TempFolder folder_;
    std::unique_ptr<station::TempStation> station_;
    std::unique_ptr<TForm1> form_;
};

// The count sees a leak: objects of each kind made and kept on purpose show in it, each one, whether
// the system counts or the handle slots are read.
TEST_F(LongUse, TheCountSeesObjectsKeptOnPurpose) {
    constexpr DWORD kKept = 20;
    const struct {
        const char* kind;
        DWORD Resources::*count;
        HANDLE (*create)();
        void (*destroy)(HANDLE);
    } kinds[] = {
        {"GDI", &Resources::gdi, [] { return static_cast<HANDLE>(CreateSolidBrush(RGB(4, 5, 6))); },
         [](HANDLE h) { DeleteObject(static_cast<HGDIOBJ>(h)); }},
        {"USER", &Resources::user, [] { return static_cast<HANDLE>(CreateMenu()); },
         [](HANDLE h) { DestroyMenu(static_cast<HMENU>(h)); }},
        {"handles", &Resources::handles, [] { return CreateEventW(nullptr, TRUE, FALSE, nullptr); },
         [](HANDLE h) { CloseHandle(h); }},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        const DWORD before = resources().*k.count;
        std::vector<HANDLE> kept;
        for (DWORD i = 0; i < kKept; ++i)
            kept.push_back(k.create());
        const DWORD after = resources().*k.count;
        for (HANDLE h : kept)
            k.destroy(h);
        const DWORD released = resources().*k.count;
        std::printf("%s: %lu, %lu with %lu kept, %lu after\n", k.kind, before, after, kKept, released);
        EXPECT_GE(after, before + kKept) << "the count missed objects kept";
        EXPECT_LE(after, before + kKept + 2);
        EXPECT_LE(released, before + 2) << "the count kept objects released";
    }
}

TEST_F(LongUse, AHundredRunsLeakNoHandlesAndNoGdiOrUserObjects) {
    TForm1& form = open(2, 300);
    form.ListBox_Selected_Tags.add(L"Arc\\T0 - c");
    form.ListBox_Selected_Tags.add(L"Arc\\T1 - c");
    constexpr int kWarmUp = 5;
    constexpr int kRuns = 100;
    Resources before;
    for (int run = 0; run < kRuns; ++run) {
        if (run == kWarmUp) before = resources();
        form.CheckBox_SplitFiles.setChecked(run % 2 == 0);
        ui::testing::click(form.Button_Export);
        ASSERT_TRUE(dialogs_.boxes.empty()) << "run " << run;
    }
    const Resources after = resources();
    std::printf(
        "after %d runs (counts, or under Wine read from the handle slots): GDI %lu -> %lu, USER %lu -> "
        "%lu, handles %lu -> %lu\n",
        kRuns - kWarmUp, before.gdi, after.gdi, before.user, after.user, before.handles, after.handles);
    // A couple of objects may come and go with the system's own caches; a leak per run would show 95.
    EXPECT_LE(after.gdi, before.gdi + 2);
    EXPECT_LE(after.user, before.user + 2);
    EXPECT_LE(after.handles, before.handles + 2);
    EXPECT_EQ(form.StatusBar.panelText(2), L"2 / 2");
    EXPECT_GT(fs::file_size(folder_.path() / "Arc#T1 - c.txt"), 0u);
}

TEST_F(LongUse, ARunOfAThousandEntriesCompletes) {
    TForm1& form = open(10, 20);
    for (int i = 0; i < 1000; ++i)
        form.ListBox_Selected_Tags.add(L"Arc\\T" + std::to_wstring(i % 10) + L" - c");
    ui::testing::click(form.Button_Export);
    EXPECT_TRUE(dialogs_.boxes.empty());
    EXPECT_EQ(form.StatusBar.panelText(2), L"1000 / 1000");
    EXPECT_EQ(form.ProgressBar1.position(), 1000);
    int files = 0;
    for (const auto& e : fs::directory_iterator(folder_.path())) {
        ++files;
        EXPECT_EQ(fs::file_size(e.path()), fs::file_size(folder_.path() / "Arc#T0 - c.txt"))
            << e.path().string();
    }
    EXPECT_EQ(files, 10);
    EXPECT_FALSE(form.GroupBox_Export.visible());
}

} // namespace
} // namespace app
