#pragma once
// A plot of one series over a span of time: per pixel column a band from the smallest to the largest
// value, or points joined by lines, with ticks and labels on both axes. It draws into a bitmap first
// and shows it whole (no flicker), at the form's resolution. The chart knows no times or units: its
// owner gives positions along the span as fractions from 0 to 1, and the labels as texts.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/Control.h"

namespace ui {

struct ChartBand {
    double low = 0;
    double high = 0;
};

struct ChartTick {
    double at = 0;      // a fraction of the span (time axis) or a value (value axis)
    std::wstring label; // lines split at '\n'
};

struct ChartData {
    // Equal slices of the span, left to right: a band each, or none for a gap.
    std::vector<std::optional<ChartBand>> bands;
    // Points at fractions of the span, joined by lines (when there are no bands).
    std::vector<std::pair<double, double>> points;
    double low = 0; // the value axis, bottom to top
    double high = 1;
    std::vector<ChartTick> timeTicks;
    std::vector<ChartTick> valueTicks;
};

class Chart : public Control {
  public:
    Kind kind() const override { return Kind::Chart; }
    void setData(ChartData data);
    const ChartData& data() const { return data_; }
    // The text shown in the plot's middle while it holds no data ("Reading…"); empty for none.
    void setMessage(std::wstring text);

    // The plot inside the axes, in the control's client pixels.
    RECT plotRect() const;
    // The fraction of the span at a client x, or none outside the plot.
    std::optional<double> fractionAt(int x) const;

    // Draws the whole control into dc at its size (what the screen shows).
    void paintTo(HDC dc) const;

    // The pointer moved over the plot (a fraction of the span), or left it (none).
    std::function<void(std::optional<double> fraction)> onPoint;

    static constexpr COLORREF kCurve = RGB(0, 90, 200);
    static constexpr COLORREF kBackground = RGB(255, 255, 255);

  protected:
    void createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) override;
    bool acceptsFocus() const override { return false; }
    bool message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

  private:
    RECT plotIn(HDC dc, const RECT& client) const;
    ChartData data_;
    std::wstring message_;
    bool tracking_ = false;
};

} // namespace ui
