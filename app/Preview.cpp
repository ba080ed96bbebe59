#include "app/Preview.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "datasources/Connection.h"
#include "export/ArchiveCommand.h"
#include "platform/CodePage.h"
#include "platform/ComApartment_win.h"
#include "platform/Regional.h"
#include "preview/Axis.h"

namespace app {

namespace {

constexpr UINT_PTR kResizeTimer = 1;
constexpr UINT kResizeSettleMs = 200;
constexpr ui::FormDesign kDesign{L"", 120, 120, 640, 360, L"MS Sans Serif", 8, false, true};
// Room a time label and a value label take, at 96 dpi.
constexpr int kTimeLabelWidth = 100;
constexpr int kValueLabelHeight = 36;
// The status bar's part for the period under the pointer, at 96 dpi; its values take the rest.
constexpr int kPointerTimeWidth = 250;

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A value as the pointer's line shows it: up to seven significant digits, the user's decimal separator.
std::wstring valueText(double v) {
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, v == 0 ? 0.0 : v, std::chars_format::general, 7).ptr;
    std::wstring shown(text, end);
    std::replace(shown.begin(), shown.end(), L'.', static_cast<wchar_t>(platform::separators().decimal));
    return shown;
}

// A period's local start and end, the end's date only where it differs: "20.10.2008 06:40:00 – 06:41:00".
std::wstring periodText(platform::LocalTime start, platform::LocalTime end) {
    std::wstring text = platform::shortDateText(start) + L" " + preview::clockText(start, true) + L" \u2013 ";
    if (platform::dayOf(end) != platform::dayOf(start)) text += platform::shortDateText(end) + L" ";
    return text + preview::clockText(end, true);
}

} // namespace

struct PreviewRead {
    PreviewRequest request;
    unsigned number = 0; // names the read in its messages
    int width = 0;
    std::int64_t startedMs = nowMs();
    std::atomic<bool> cancelled{false};
    std::atomic<bool> done{false};
    std::thread thread;

    std::mutex m;          // guards what follows
    HWND target = nullptr; // null once the preview no longer wants to hear from the read
    std::wstring progress;
    bool progressPosted = false; // a progress message waits in the queue
    std::optional<preview::Curve> curve;
    std::string error;

    // Under the lock: a preview that let go gets no further message. One posted before it let go may
    // still wait in its queue: the read's number tells the preview it is not the current read's.
    void post(UINT msg) {
        if (target) PostMessageW(target, msg, number, 0);
    }
};

namespace {

// The reads whose previews no longer want them, still ending.
std::mutex g_endingLock;
std::vector<std::shared_ptr<PreviewRead>> g_ending;

// The read's progress goes to the window at most ten times a second, one message at a time.
class ReadProgress : public preview::CurveProgress {
  public:
    explicit ReadProgress(PreviewRead& read) : read_(read) {}

    void reading(std::string_view what, std::int64_t rows) override {
        const std::int64_t now = nowMs();
        if (what == last_ && now - shownMs_ < 100) return;
        last_ = what;
        shownMs_ = now;
        const std::lock_guard lock(read_.m);
        read_.progress = L"Reading: " + platform::fromAnsi(std::string(what)) + L", " +
                         std::to_wstring(rows) + L" rows read";
        if (!read_.progressPosted) {
            read_.progressPosted = true;
            read_.post(TPreview::kReadProgress);
        }
    }
    bool cancelled() override { return read_.cancelled.load(); }

  private:
    PreviewRead& read_;
    std::string last_;
    std::int64_t shownMs_ = 0;
};

void readCurve(PreviewRead& read) {
    const PreviewRequest& r = read.request;
    try {
        // The thread's own apartment: the connection's objects live on this thread, and their calls
        // never wait for the window's thread.
        const platform::ComApartment com;
        datasources::Connection archive("ADOConnection_Preview", nullptr,
                                        datasources::CursorLocation::Server);
        archive.setConnectionString(
            platform::fromAnsi(exporting::archiveConnectionString(r.project, r.server)));
        ReadProgress progress(read);
        preview::Curve curve = preview::readCurve(archive, r.entry, r.window, read.width, *r.zone, progress);
        archive.close();
        const std::lock_guard lock(read.m);
        read.curve = std::move(curve);
    } catch (const preview::Cancelled&) {
    } catch (const std::exception& e) {
        const std::lock_guard lock(read.m);
        read.error = e.what();
    }
    const std::lock_guard lock(read.m);
    read.done = true;
    read.post(TPreview::kReadDone);
}

// Joins the reads that have ended; all of them when asked to wait.
void joinEnded(bool wait) {
    const std::lock_guard lock(g_endingLock);
    std::erase_if(g_ending, [wait](const std::shared_ptr<PreviewRead>& read) {
        if (!wait && !read->done) return false;
        read->thread.join();
        return true;
    });
}

} // namespace

void finishPreviewReads() {
    joinEnded(true);
}

TPreview::TPreview(HWND owner, PreviewRequest request, int dpi)
    : ui::Form(dpi), request_(std::move(request)) {
    createForm(kDesign, owner);
    setText(platform::fromAnsi(request_.entry));
    using K = ui::Kind;
    using ui::Align;
    // clang-format off
    const ui::Row<TPreview> rows[] = {
    // control    kind           parent  name         position             text
    {StatusBar,   K::StatusBar,  *this,  "StatusBar", {0, 341, 640, 19},   L"",
         {.align = Align::Bottom}},
    {Chart,       K::Chart,      *this,  "Chart",     {0, 0, 640, 341},    L"",
         {.align = Align::Client}},
    };
    // clang-format on
    build(*this, std::span<const ui::Row<TPreview>>(rows));
    Chart.onPoint = [this](std::optional<double> fraction) { ChartPoint(fraction); };
    onShow = [this] { PreviewShow(); };
    onKeyPreview = [this](unsigned key, ui::Shift shift) { return PreviewKeyPreview(key, shift); };
    onClosed = [this] { cancelRead(); };
}

TPreview::~TPreview() {
    cancelRead();
    if (handle()) KillTimer(handle(), kResizeTimer);
}

void TPreview::PreviewShow() {
    startRead();
}

bool TPreview::PreviewKeyPreview(unsigned key, ui::Shift) {
    if (key != VK_ESCAPE) return false;
    close();
    return true;
}

void TPreview::startRead() {
    cancelRead();
    const RECT plot = Chart.plotRect();
    readWidth_ = std::max<int>(1, plot.right - plot.left);
    auto read = std::make_shared<PreviewRead>();
    read->request = request_;
    read->number = ++readNumber_;
    read->width = readWidth_;
    read->target = handle();
    if (!curve_) Chart.setMessage(L"Reading\u2026");
    showStatus(L"Reading\u2026");
    read->thread = std::thread([read] { readCurve(*read); });
    job_ = std::move(read);
}

void TPreview::cancelRead() {
    if (!job_) return;
    {
        const std::lock_guard lock(job_->m);
        job_->target = nullptr;
    }
    job_->cancelled = true;
    joinEnded(false);
    const std::lock_guard lock(g_endingLock);
    g_ending.push_back(std::move(job_));
    job_.reset();
}

void TPreview::showProgress() {
    if (!job_) return;
    std::wstring text;
    {
        const std::lock_guard lock(job_->m);
        text = job_->progress;
        job_->progressPosted = false;
    }
    showStatus(text);
}

void TPreview::showResult() {
    if (!job_) return;
    const std::shared_ptr<PreviewRead> read = std::move(job_);
    job_.reset();
    read->thread.join(); // it has posted its last message
    const double seconds = static_cast<double>(nowMs() - read->startedMs) / 1000;
    if (!read->error.empty()) {
        Chart.setMessage(L"");
        showStatus(platform::fromAnsi(read->error));
        return;
    }
    if (!read->curve) return;
    curve_ = std::move(read->curve);
    drawCurve();
    wchar_t took[32];
    swprintf(took, 32, L" in %.2f s", seconds);
    const std::wstring rows = std::to_wstring(curve_->rowsRead);
    showStatus((curve_->raw ? std::to_wstring(curve_->samples.size()) + L" values read"
                            : L"Minimum and maximum of " + std::to_wstring(curve_->columns.count) +
                                  L" periods: " + rows + L" rows read") +
               took);
}

void TPreview::drawCurve() {
    if (!curve_) return;
    const std::optional<preview::Band> range = curve_->range();
    if (!range) {
        Chart.setData({});
        Chart.setMessage(L"No values in the time window");
        return;
    }
    const RECT plot = Chart.plotRect();
    const int width = std::max<int>(1, plot.right - plot.left);
    const int height = std::max<int>(1, plot.bottom - plot.top);
    ui::ChartData data;
    const preview::ValueTicks values =
        preview::valueTicks(range->low, range->high, std::max(2, height / scale(kValueLabelHeight)));
    data.low = values.at(0);
    data.high = values.at(values.count - 1);
    for (int i = 0; i < values.count; ++i)
        data.valueTicks.push_back({values.at(i), preview::valueLabel(values.at(i), values.decimals)});
    const exporting::HalfOpenWindow& w = curve_->window;
    const double span = static_cast<double>((w.end - w.start).count());
    const auto fraction = [&](platform::SysTime t) {
        return static_cast<double>((t - w.start).count()) / span;
    };
    for (const preview::TimeTick& t :
         preview::timeTicks(w, *request_.zone, std::max(2, width / scale(kTimeLabelWidth))))
        data.timeTicks.push_back({fraction(t.at), t.label});
    if (curve_->raw) {
        for (const preview::Sample& s : curve_->samples)
            data.points.emplace_back(fraction(s.at), s.value);
    } else {
        // The bands are the periods' share of the span: a shorter last period is drawn as a whole one.
        for (const std::optional<preview::Band>& b : curve_->bands)
            data.bands.push_back(b ? std::optional<ui::ChartBand>({b->low, b->high}) : std::nullopt);
    }
    Chart.setData(std::move(data));
}

void TPreview::showStatus(std::wstring text) {
    status_ = std::move(text);
    if (!pointing_) StatusBar.setPanelText(0, status_);
}

void TPreview::ChartPoint(std::optional<double> fraction) {
    if (!curve_ || !fraction || curve_->columns.count == 0) {
        // Off the plot: the reading's status again, over the whole bar.
        if (!pointing_) return;
        pointing_ = false;
        StatusBar.setPanels({});
        StatusBar.setPanelText(0, status_);
        return;
    }
    const int column =
        std::min(curve_->columns.count - 1, static_cast<int>(*fraction * curve_->columns.count));
    const exporting::HalfOpenWindow period = curve_->period(column);
    exporting::ZoneClock clock(*request_.zone);
    const std::optional<preview::Band> band = curve_->bandAt(column);
    const std::wstring values =
        band ? L"Minimum " + valueText(band->low) + L"   Maximum " + valueText(band->high) : L"No values";
    if (!pointing_) {
        pointing_ = true;
        StatusBar.setPanels({scale(kPointerTimeWidth), 0});
    }
    StatusBar.setPanelText(0, periodText(clock.toLocal(period.start), clock.toLocal(period.end)));
    StatusBar.setPanelText(1, values);
}

bool TPreview::message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    switch (msg) {
    // A message of a read that is no longer the current one is dropped: its read was cancelled, and
    // another may be under way.
    case kReadProgress:
        if (job_ && wp == job_->number) showProgress();
        return true;
    case kReadDone:
        if (job_ && wp == job_->number) showResult();
        return true;
    case WM_SIZE: {
        const bool answered = ui::Form::message(msg, wp, lp, result);
        drawCurve();
        // A wider plot than the read was for is read again, once the sizing has settled.
        SetTimer(handle(), kResizeTimer, kResizeSettleMs, nullptr);
        return answered;
    }
    case WM_TIMER:
        if (wp != kResizeTimer) break;
        KillTimer(handle(), kResizeTimer);
        if (const RECT plot = Chart.plotRect();
            readWidth_ > 0 && plot.right - plot.left > readWidth_ && !closed())
            startRead();
        return true;
    }
    return ui::Form::message(msg, wp, lp, result);
}

} // namespace app
