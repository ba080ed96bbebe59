#pragma once
// Form1, the program's one window: its controls, its data components, its three states and its
// handlers. Handlers stay short: they read controls, call catalogue/ or export/, and write controls.
#include <memory>
#include <vector>

#include "app/Preview.h"
#include "catalogue/DataModule.h"
#include "datasources/Connection.h"
#include "datasources/Server.h"
#include "platform/TimeZone.h"
#include "ui/Controls.h"
#include "ui/DateTimePicker.h"
#include "ui/Form.h"
#include "ui/SpinEdit.h"
#include "ui/TreeView.h"

namespace app {

class TForm1 : public ui::Form {
  public:
    // Creates the window and its controls at the screen's resolution, then runs FormCreate.
    explicit TForm1(int dpi = ui::screenDpi());

    // Controls, in creation order within each parent.
    ui::GroupBox GroupBox2;
    ui::Label Label1;
    ui::ComboBox ComboBox_Arcives;
    ui::Button Button_Connect;
    ui::GroupBox GroupBox1;
    ui::Label Label2;
    ui::Label Label3;
    ui::Label Label11;
    ui::FlatButton SpeedButton_SelecrDirectory;
    ui::ListBox ListBox_Selected_Tags;
    ui::TreeView TreeView_Tag_Logging;
    ui::Edit Edit_Export_Path;
    ui::Button Button_Export;
    ui::ListBox ListBox1;
    ui::GroupBox GroupBox_TZ;
    ui::Label Label7;
    ui::Label Label10;
    ui::DatePicker DateTimePicker_Start_Date;
    ui::RadioButton RadioButton_EndTime;
    ui::DatePicker DateTimePicker_End_Date;
    ui::RadioButton RadioButton_TimeRange;
    ui::ComboBox ComboBox_Range_Type;
    ui::TimePicker DateTimePicker_Start_Time;
    ui::TimePicker DateTimePicker_End_Time;
    ui::SpinEdit SpinEdit_x_Factor;
    ui::CheckBox CheckBox_SplitFiles;
    ui::Button Button_Output;
    ui::GroupBox GroupBox_Export;
    ui::ProgressBar ProgressBar1;
    ui::ProgressBar ProgressBar2;
    ui::StatusBar StatusBar;
    ui::GroupBox GroupBox_Output;
    ui::Label Label_Format;
    ui::ComboBox ComboBox_Format;
    ui::CheckBox CheckBox_Quality;
    ui::Label Label_Values;
    ui::RadioButton RadioButton_AllValues;
    ui::RadioButton RadioButton_Step;
    ui::SpinEdit SpinEdit_Step;
    ui::ComboBox ComboBox_Step_Unit;
    ui::ComboBox ComboBox_Aggregate;
    ui::CheckBox CheckBox_Interpolated;

    // Data components: the catalogue's (its connections, each with its one command and a data set),
    // and the archive connection, which the export run drives itself.
    catalogue::DataModule data;
    // The archive rows stream forward-only through the server-side cursor: an archive is never held
    // whole in memory, and the first line is written as soon as the provider sends the first row.
    datasources::Connection ADOConnection_ArchiveData{"ADOConnection_ArchiveData", nullptr,
                                                      datasources::CursorLocation::Server};

    // Collapsed: the project row only (outer height 78). Expanded: the whole form with the status
    // bar (463); the project row stays disabled. Exporting: as Expanded, with the progress panel over
    // the export row and the tree, the list and the time group disabled. While "Files and values" is
    // shown, Expanded and Exporting are taller by its group.
    enum class State { Collapsed, Expanded, Exporting };
    void setState(State state);

    // Handlers.
    void FormCreate();
    void FormShow();
    void Button_ConnectClick();
    void TreeView_Tag_LoggingChange(ui::TreeNode node);
    void TreeView_Tag_LoggingClick(ui::TreeNode node);
    void TreeView_Tag_LoggingDblClick();
    void TreeView_Tag_LoggingKeyDown(unsigned key, ui::Shift shift);
    void ListBox_Selected_TagsDblClick();
    void ListBox_Selected_TagsKeyDown(unsigned key, ui::Shift shift);
    // The list's context menu: "Preview…" for the selected entry.
    void ListBox_Selected_TagsContextMenu(POINT at);
    // Opens a preview of the selected entry over the time window (F3 in the list, or its context menu).
    void PreviewSelectedEntry();
    void SpeedButton_SelecrDirectoryClick();
    void Button_ExportClick();
    // "Files and values >>" shows the output group below the export row, the window growing to hold
    // it; "Files and values <<" hides it again. The choices stay as they are either way.
    void Button_OutputClick();
    // "All" or "Every": the step, the aggregate and "Interpolated" are usable with "Every" only.
    void RadioButton_ValuesClick();
    // Keys pressed anywhere in the window, before the control with the focus: during an export run,
    // Escape asks whether to stop it. True when the key was taken.
    bool FormKeyPreview(unsigned key, ui::Shift shift);

    // Whether the user asked to stop the export run under way (answered Yes to "Stop the export?").
    bool exportStopRequested() const { return stopRequested_; }

    // The WinCC server the window reads: this machine's, unless the command line named another, which
    // the title bar then names. Set before the window is shown.
    const datasources::Server& server() const { return data.server(); }
    void setServer(const datasources::Server& server);

    // The zone whose local times the pickers show and the export files write: the machine's, unless a
    // test chose another, which must outlive the form.
    const platform::Zone& zone() const { return *zone_; }
    void setZone(const platform::Zone& zone) { zone_ = &zone; }

    // The previews open now, oldest first.
    std::vector<TPreview*> previews() const;

  private:
    void buildControls();
    // The outer height of the state, with "Files and values" shown or not.
    int stateHeight() const;
    State state_ = State::Collapsed;
    bool outputShown_ = false;
    bool stopRequested_ = false;
    bool runFailed_ = false; // the run under way ended by an error, which is yet to be shown
    const platform::Zone* zone_ = &platform::machineZone();
    // Closed ones are dropped when the next opens: a preview cannot go from within its own handler.
    std::vector<std::unique_ptr<TPreview>> previews_;
};

// The running program's window, while app::run() runs.
extern TForm1* Form1;

} // namespace app
