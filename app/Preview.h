#pragma once
// A preview: a window of its own, beside Form1, that draws one selected entry's curve over the time
// window. It reads on a thread of its own with a connection of its own, so that neither the window nor
// an export run waits for it; closing it cancels the read.
#include <memory>
#include <string>

#include "datasources/Server.h"
#include "export/TimeWindow.h"
#include "preview/Curve.h"
#include "ui/Chart.h"
#include "ui/Controls.h"
#include "ui/Form.h"

namespace app {

struct PreviewRead; // a read under way, shared with its thread

struct PreviewRequest {
    std::string project;
    datasources::Server server;
    std::string entry; // as the selected-tags list holds it
    exporting::HalfOpenWindow window;
    const platform::Zone* zone = nullptr; // outlives the preview
};

class TPreview : public ui::Form {
  public:
    TPreview(HWND owner, PreviewRequest request, int dpi = ui::screenDpi());
    ~TPreview() override;

    ui::Chart Chart;
    ui::StatusBar StatusBar;

    // What a read posts to its preview, with the read's number in wParam.
    static constexpr UINT kReadProgress = WM_APP + 40;
    static constexpr UINT kReadDone = WM_APP + 41;

    const PreviewRequest& request() const { return request_; }
    // The curve drawn, once read.
    const preview::Curve* curve() const { return curve_ ? &*curve_ : nullptr; }
    bool reading() const { return job_ != nullptr; }
    // The plot's width that the last read was for: the columns it asked for.
    int readWidth() const { return readWidth_; }
    // The number of the last read started, counted from 1.
    unsigned readNumber() const { return readNumber_; }

    // Handlers.
    void PreviewShow();
    bool PreviewKeyPreview(unsigned key, ui::Shift shift);
    void ChartPoint(std::optional<double> fraction);

  protected:
    bool message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

  private:
    // Reads the curve for the plot's width, cancelling a read under way.
    void startRead();
    void cancelRead();
    void showProgress();
    void showResult();
    void drawCurve();
    // The reading's status: in the status bar's one part, or kept until the pointer leaves the plot.
    void showStatus(std::wstring text);

    PreviewRequest request_;
    std::shared_ptr<PreviewRead> job_;
    int readWidth_ = 0; // the plot's width when the last read started
    unsigned readNumber_ = 0;
    std::wstring status_;
    bool pointing_ = false; // the status bar shows the period and values under the pointer
    std::optional<preview::Curve> curve_;
};

// Waits for the reads of closed previews to end: before the program ends COM.
void finishPreviewReads();

} // namespace app
