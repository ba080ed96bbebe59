/*
 * Draws a chart control whose WM_PAINT handling paints the whole chart into a memory bitmap
 * through paintTo and then copies it to the screen in one step. plotIn works out the plot
 * rectangle from the selected font's metrics and the widest value label. paintTo and plotRect both
 * use it, so the column that fractionAt reports under the mouse is the column that was drawn.
 * ValueScale turns values into pixel rows. setData and setMessage store their input and invalidate
 * the window. Mouse moves report a fraction through onPoint, and TrackMouseEvent arranges the
 * WM_MOUSELEAVE that reports none.
 */
#include "ui/Chart.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr COLORREF kFrame = RGB(128, 128, 128);
constexpr COLORREF kGrid = RGB(228, 228, 228);
constexpr COLORREF kText = RGB(0, 0, 0);

// Splits at each '\n' and keeps empty pieces: an empty text gives one empty line, and "a\n" gives
// "a" and "".
std::vector<std::wstring> linesOf(const std::wstring& text) {
    std::vector<std::wstring> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(L'\n', from)) != std::wstring::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from));
    lines.push_back(text.substr(from));
    return lines;
}

// The size stays 0 by 0 if the measurement fails.
SIZE extentOf(HDC dc, const std::wstring& line) {
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &size);
    return size;
}

// ETO_OPAQUE with no text fills r with the background colour, so no brush has to be made. The DC's
// background colour is left set to color.
void fill(HDC dc, const RECT& r, COLORREF color) {
    SetBkColor(dc, color);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

// Pixel rows of the plot from its bottom row (value low) to its top row (value high).
struct ValueScale {
    const RECT& plot;
    double low, high;
    int y(double v) const {
        const int rows = plot.bottom - plot.top;
        // An empty or reversed range, or a plot one row high, puts every value on the bottom row.
        if (!(high > low) || rows <= 1) return plot.bottom - 1;
        const double f = (v - low) / (high - low);
        // Values outside low..high are clamped to the edge rows. Example: 101 rows, low 0, high
        // 10, v 5 gives f 0.5, row lround(50.0) = 50, so y = bottom - 51.
        const long row = std::lround(std::clamp(f, 0.0, 1.0) * (rows - 1));
        return plot.bottom - 1 - static_cast<int>(row);
    }
};

} // namespace

void Chart::createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) {
    registerOwnClass(L"TarvelloChart", nullptr);
    createOwn(L"TarvelloChart", childStyle(s), 0, parent, place, text);
}

void Chart::setData(ChartData data) {
    data_ = std::move(data);
    message_.clear();
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void Chart::setMessage(std::wstring text) {
    message_ = std::move(text);
    InvalidateRect(hwnd_, nullptr, FALSE);
}

RECT Chart::plotIn(HDC dc, const RECT& client) const {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    const int line = tm.tmHeight;
    // Example: a line height of 15 gives pad 5; with labels 30 wide the plot starts 45 pixels
    // right of the client's left edge. The bottom keeps room for two label lines and three pads.
    const int pad = std::max(2, line / 3);
    // Starts from the width of "0" so the margin is not zero when there are no value ticks.
    int labelWidth = extentOf(dc, L"0").cx;
    for (const ChartTick& t : data_.valueTicks)
        labelWidth = std::max<int>(labelWidth, extentOf(dc, t.label).cx);
    RECT plot{client.left + pad + labelWidth + 2 * pad, client.top + line, client.right - 2 * line,
              client.bottom - (2 * line + 3 * pad)};
    // Keeps the plot at least one pixel wide and tall in a tiny client, so the divisions by width
    // below never divide by zero.
    plot.right = std::max(plot.right, plot.left + 1);
    plot.bottom = std::max(plot.bottom, plot.top + 1);
    return plot;
}

RECT Chart::plotRect() const {
    RECT client{};
    GetClientRect(hwnd_, &client);
    HDC dc = GetDC(hwnd_);
    // plotIn measures with whatever font is selected, so the control's own font must be selected
    // here to match what paintTo draws.
    HGDIOBJ old = SelectObject(dc, ownFont());
    const RECT plot = plotIn(dc, client);
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    return plot;
}

std::optional<double> Chart::fractionAt(int x) const {
    const RECT plot = plotRect();
    if (x < plot.left || x >= plot.right) return std::nullopt;
    // The centre of the pixel column: with a width of 200, the leftmost column gives 0.5/200 =
    // 0.0025 and the rightmost 199.5/200. The result is never 0 or 1.
    return (x - plot.left + 0.5) / (plot.right - plot.left);
}

void Chart::paintTo(HDC dc) const {
    RECT client{};
    GetClientRect(hwnd_, &client);
    HGDIOBJ oldFont = SelectObject(dc, ownFont());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kText);
    // Fills the whole client, because WM_ERASEBKGND erases nothing.
    fill(dc, client, GetSysColor(COLOR_BTNFACE));
    const RECT plot = plotIn(dc, client);
    fill(dc, plot, kBackground);
    const int width = plot.right - plot.left;
    const ValueScale scale{plot, data_.low, data_.high};
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    const int line = tm.tmHeight;
    const int tick = std::max(3, line / 3);

    // Grid and labels first, the curve over them.
    for (const ChartTick& t : data_.valueTicks) {
        const int y = scale.y(t.at);
        fill(dc, RECT{plot.left, y, plot.right, y + 1}, kGrid);
        // A tick mark sticks out left of the plot. The label ends 2 pixels before the tick and is
        // centred vertically on the grid line.
        fill(dc, RECT{plot.left - tick, y, plot.left, y + 1}, kFrame);
        const SIZE size = extentOf(dc, t.label);
        TextOutW(dc, plot.left - tick - 2 - size.cx, y - size.cy / 2, t.label.c_str(),
                 static_cast<int>(t.label.size()));
    }
    for (const ChartTick& t : data_.timeTicks) {
        // A fraction of 1 or more lands on plot.right, and a negative one falls left of the plot;
        // both are skipped.
        const int x = plot.left + static_cast<int>(std::floor(t.at * width));
        if (x < plot.left || x >= plot.right) continue;
        fill(dc, RECT{x, plot.top, x + 1, plot.bottom}, kGrid);
        fill(dc, RECT{x, plot.bottom, x + 1, plot.bottom + tick}, kFrame);
        int y = plot.bottom + tick + 1;
        for (const std::wstring& text : linesOf(t.label)) {
            const SIZE size = extentOf(dc, text);
            // Each label line is centred under its tick but kept inside the client. A line wider
            // than the client starts at client.left.
            const int left = std::clamp<int>(x - size.cx / 2, client.left,
                                             std::max<int>(client.left, client.right - size.cx));
            TextOutW(dc, left, y, text.c_str(), static_cast<int>(text.size()));
            y += line;
        }
    }

    const int n = static_cast<int>(data_.bands.size());
    if (n > 0) {
        // Each pixel column shows the bands of its slices together: many slices to a pixel after the
        // plot shrank, one slice over many pixels after it grew and before the new read arrived.
        for (int px = 0; px < width; ++px) {
            // The products use long long so px * n cannot overflow int. Example: 300 slices over
            // 100 pixels gives column 0 slices 0 to 2. 50 slices over 100 pixels gives columns 0
            // and 1 both slice 0, because last is at least first + 1.
            const int first = static_cast<int>(static_cast<long long>(px) * n / width);
            const int last =
                std::max(first + 1, static_cast<int>(static_cast<long long>(px + 1) * n / width));
            std::optional<ChartBand> band;
            for (int i = first; i < last && i < n; ++i) {
                if (!data_.bands[static_cast<std::size_t>(i)]) continue;
                const ChartBand& b = *data_.bands[static_cast<std::size_t>(i)];
                // Merges the slices by taking the lowest low and the highest high. Gap slices are
                // skipped, and a column of only gaps draws nothing.
                band = band ? ChartBand{std::min(band->low, b.low), std::max(band->high, b.high)} : b;
            }
            if (!band) continue;
            // The larger value has the smaller y, so the band runs from the high row down to the
            // low row. The + 1 is there because a RECT's bottom edge is exclusive.
            fill(dc, RECT{plot.left + px, scale.y(band->high), plot.left + px + 1, scale.y(band->low) + 1},
                 kCurve);
        }
    } else if (!data_.points.empty()) {
        std::vector<POINT> points;
        for (const auto& [at, value] : data_.points)
            points.push_back(
                {plot.left + std::min(width - 1, static_cast<int>(std::floor(at * width))), scale.y(value)});
        HPEN pen = CreatePen(PS_SOLID, 1, kCurve);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        // Polyline needs at least two points; a single point gets only its dot below.
        if (points.size() > 1) Polyline(dc, points.data(), static_cast<int>(points.size()));
        SelectObject(dc, oldPen);
        DeleteObject(pen);
        // Each point gets a square dot 2r + 1 pixels wide.
        const int r = std::max(1, line / 8);
        for (const POINT& p : points)
            fill(dc, RECT{p.x - r, p.y - r, p.x + r + 1, p.y + r + 1}, kCurve);
    }

    HBRUSH frame = CreateSolidBrush(kFrame);
    FrameRect(dc, &plot, frame);
    DeleteObject(frame);
    // The message is drawn last, over the grid and the data; setData clears it.
    if (!message_.empty()) {
        RECT r = plot;
        DrawTextW(dc, message_.c_str(), static_cast<int>(message_.size()), &r,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    SelectObject(dc, oldFont);
}

bool Chart::message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    switch (msg) {
    case WM_ERASEBKGND:
        result = 1; // the paint covers every pixel
        return true;
    case WM_SIZE:
        // The layout depends on the size, so the whole window is repainted. Returning false lets
        // default processing go on.
        InvalidateRect(hwnd_, nullptr, FALSE);
        return false;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        RECT client{};
        GetClientRect(hwnd_, &client);
        HDC memory = CreateCompatibleDC(dc);
        // The bitmap is made compatible with the window DC rather than the memory DC, so it has
        // the screen's colour format. It is at least 1 by 1 pixel.
        HBITMAP bitmap =
            CreateCompatibleBitmap(dc, std::max<int>(1, client.right), std::max<int>(1, client.bottom));
        HGDIOBJ old = SelectObject(memory, bitmap);
        paintTo(memory);
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        EndPaint(hwnd_, &ps);
        result = 0;
        return true;
    }
    case WM_MOUSEMOVE: {
        if (!tracking_) {
            // Asks once for a WM_MOUSELEAVE. The leave handler clears tracking_, so the next entry
            // asks again.
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd_, 0};
            tracking_ = TrackMouseEvent(&track) != FALSE;
        }
        // The short cast keeps negative coordinates negative. Each move measures the plot again
        // through a screen DC.
        const auto fraction = fractionAt(static_cast<short>(LOWORD(lp)));
        if (onPoint) onPoint(fraction);
        return false;
    }
    case WM_MOUSELEAVE:
        tracking_ = false;
        if (onPoint) onPoint(std::nullopt);
        return false;
    }
    // Everything else, including the font messages, goes to Control::message.
    return Control::message(msg, wp, lp, result);
}

} // namespace ui
