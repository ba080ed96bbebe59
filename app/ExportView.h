#pragma once
// Form1 as the export run sees it: the request read from the controls, the progress shown in them, and
// the guard that keeps the covered export row out of reach while a run goes on.
#include <cstdint>
#include <string>

#include "export/ExportRun.h"

namespace app {

class TForm1;

// The run's request as the controls hold it: the project, the selected tags, the export path, the time
// window in the form's zone, the split check box, the format, the values and the quality; and for the
// side-by-side file the path chosen for it.
exporting::ExportRequest exportRequest(TForm1& form, std::string widePath = {});

// The time window that the time group holds, in the form's zone.
exporting::TimeWindow chosenTimeWindow(TForm1& form);

// The format that the format list holds.
exporting::FileFormat chosenFormat(TForm1& form);

// Asks the save dialog for the side-by-side file, proposing "Tarvello <start> to <end>.csv" (local
// times as yyyy-MM-dd HH-mm) in the export folder. The chosen full path; empty on Cancel.
std::wstring chooseWideFile(TForm1& form);

class FormExportView : public exporting::ExportProgress {
  public:
    explicit FormExportView(TForm1& form) : form_(form) {}

    void entryStarted(int number, int count) override;
    void rowsStarted() override;
    void rowsWritten(std::int64_t rows, int step) override;
    void processMessages() override;
    bool stopRequested() override;

  private:
    TForm1& form_;
    int shownPosition_ = 0;
};

// While it lives, the export row under the progress panel takes no keys: its controls are disabled
// (the panel hides them, so nothing looks different) and the focus rests on the panel. Afterwards the
// row is enabled again and the export button has the focus, as right after its click.
class CoveredExportRow {
  public:
    explicit CoveredExportRow(TForm1& form);
    ~CoveredExportRow();
    CoveredExportRow(const CoveredExportRow&) = delete;
    CoveredExportRow& operator=(const CoveredExportRow&) = delete;

  private:
    TForm1& form_;
};

} // namespace app
