/*
 * Builds Form1 from a table of control rows and moves it between three states (collapsed, expanded
 * and exporting), which set its height and which controls are visible or enabled. FormShow fills
 * the pickers and the project list. Connect reads the chosen project's archives into the tree, and
 * the tree and list handlers move entries into the selected-tags list while the status bar's
 * panels 0 and 1 count children and entries. Export reads one request from the controls and runs
 * it with the form as the progress view, with the export row covered and disabled until it ends.
 * Previews are owned here, one per request, and closed ones are pruned.
 */
#include "app/Unit1.h"

#include <span>

#include "app/ExportView.h"
#include "app/TreeAdapters.h"
#include "catalogue/ProjectDiscovery.h"
#include "export/TimeWindow.h"
#include "platform/CodePage.h"
#include "platform/Regional.h"
#include "platform/SystemTime_win.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

namespace app {

// Set by run while the form lives and cleared after the message loop or on an error, so it is null
// outside that span.
TForm1* Form1 = nullptr;

namespace {

// Its caption is also the base of the title that setServer writes.
constexpr ui::FormDesign kDesign{L"Tarvello", 589, 173, 526, 436, L"MS Sans Serif", 8};
// Outer heights: collapsed leaves only the project row; expanded adds GroupBox1 and the status
// bar.
constexpr int kCollapsedHeight = 78;
constexpr int kExpandedHeight = 463;
// While "Files and values" is shown, the window is taller by the group's room below the export row;
// GroupBox1 and the status bar keep their rows, as the form aligns them to its client area.
constexpr int kOutputHeight = 75;
// The selected-tags list's sideways scroll extent, passed through scale() for the form's dpi.
constexpr int kSelectedTagsExtent = 500;
// Button_Output's two texts, swapped by each click.
constexpr const wchar_t* kShowOutput = L"Files and values >>";
constexpr const wchar_t* kHideOutput = L"Files and values <<";

} // namespace

// FormCreate runs last, once every control exists, because it touches the selected-tags list and
// the value controls.
TForm1::TForm1(int dpi) : ui::Form(dpi) {
    createForm(kDesign);
    buildControls();
    onShow = [this] { FormShow(); };
    onKeyPreview = [this](unsigned key, ui::Shift shift) { return FormKeyPreview(key, shift); };
    // A change of regional settings reaches the cached separators and each of the four pickers'
    // display formats.
    onSettingChange = [this] {
        platform::refreshSeparators();
        for (ui::DateTimePicker* picker : {static_cast<ui::DateTimePicker*>(&DateTimePicker_Start_Date),
                                           static_cast<ui::DateTimePicker*>(&DateTimePicker_End_Date),
                                           static_cast<ui::DateTimePicker*>(&DateTimePicker_Start_Time),
                                           static_cast<ui::DateTimePicker*>(&DateTimePicker_End_Time)})
            picker->refreshFormat();
    };
    ui::guarded([this] { FormCreate(); });
}

// With a local server the title stays "Tarvello"; otherwise it becomes "Tarvello – NAME".
void TForm1::setServer(const datasources::Server& server) {
    data.setServer(server);
    const std::wstring title(kDesign.caption);
    setText(server.isLocal() ? title : title + L" \u2013 " + platform::fromAnsi(server.name()));
}

// Each row gives a control's kind, parent, name, position, text, settings, tab order within its
// parent, and handlers. GroupBox1, the progress panel and the output group start hidden; setState
// and Button_OutputClick show them.
void TForm1::buildControls() {
    using K = ui::Kind;
    using ui::Align;
    using F = TForm1;
    // clang-format off
    const ui::Row<TForm1> rows[] = {
    // control                    kind            parent           name                           position              text
    //     settings, tab order, handlers
    {GroupBox2,                   K::GroupBox,    *this,           "GroupBox2",                   {0, 0, 526, 49},      L"",
         {.align = Align::Top}, 0},
    {Label1,                      K::Label,       GroupBox2,       "Label1",                      {14, 18, 45, 13},     L"Project:",
         {.bold = true}},
    {ComboBox_Arcives,            K::ComboBox,    GroupBox2,       "ComboBox_Arcives",            {72, 16, 369, 21},    L"",
         {}, 0},
    {Button_Connect,              K::Button,      GroupBox2,       "Button_Connect",              {446, 16, 75, 20},    L"Connect",
         {}, 1, {.click = &F::Button_ConnectClick}},
    {GroupBox1,                   K::GroupBox,    *this,           "GroupBox1",                   {0, 49, 526, 387},    L"",
         {.align = Align::Client, .hidden = true}, 1},
    {Label2,                      K::Label,       GroupBox1,       "Label2",                      {12, 18, 54, 13},     L"Archives:",
         {.bold = true}},
    {Label3,                      K::Label,       GroupBox1,       "Label3",                      {19, 334, 71, 13},    L"Export Path:",
         {.bold = true}},
    {Label11,                     K::Label,       GroupBox1,       "Label11",                     {252, 18, 87, 13},    L"Selected Tags:",
         {.bold = true}},
    {SpeedButton_SelecrDirectory, K::FlatButton,  GroupBox1,       "SpeedButton_SelecrDirectory", {368, 331, 40, 21},   L"...",
         {}, ui::kNoTab, {.click = &F::SpeedButton_SelecrDirectoryClick}},
    {ListBox_Selected_Tags,       K::ListBox,     GroupBox1,       "ListBox_Selected_Tags",       {248, 40, 273, 169},  L"",
         {}, 1, {.dblClick = &F::ListBox_Selected_TagsDblClick, .keyDown = &F::ListBox_Selected_TagsKeyDown,
              .contextMenu = &F::ListBox_Selected_TagsContextMenu}},
    {TreeView_Tag_Logging,        K::TreeView,    GroupBox1,       "TreeView_Tag_Logging",        {8, 40, 225, 273},    L"",
         {.indent = 19}, 0, {.click = &F::TreeView_Tag_LoggingClick, .dblClick = &F::TreeView_Tag_LoggingDblClick,
              .keyDown = &F::TreeView_Tag_LoggingKeyDown, .change = &F::TreeView_Tag_LoggingChange}},
    {Edit_Export_Path,            K::Edit,        GroupBox1,       "Edit_Export_Path",            {96, 331, 265, 21},   L"C:\\",
         {}, 2},
    {Button_Export,               K::Button,      GroupBox1,       "Button_Export",               {440, 331, 81, 21},   L"EXPORT >>",
         {}, 3, {.click = &F::Button_ExportClick}},
    {ListBox1,                    K::ListBox,     GroupBox1,       "ListBox1",                    {96, 40, 137, 113},   L"",
         {.hidden = true}, 4},
    {GroupBox_TZ,                 K::GroupBox,    GroupBox1,       "GroupBox_TZ",                 {248, 208, 273, 105}, L" GMT 00:00  ",
         {}, 5},
    {Label7,                      K::Label,       GroupBox_TZ,     "Label7",                      {18, 23, 63, 13},     L"Start Time:",
         {.bold = true}},
    {Label10,                     K::Label,       GroupBox_TZ,     "Label10",                     {180, 72, 7, 13},     L"x",
         {.bold = true}},
    {DateTimePicker_Start_Date,   K::DatePicker,  GroupBox_TZ,     "DateTimePicker_Start_Date",   {112, 20, 81, 21},    L"",
         {}, 0},
    {RadioButton_EndTime,         K::RadioButton, GroupBox_TZ,     "RadioButton_EndTime",         {16, 46, 113, 17},    L"End Time:",
         {.bold = true}, 1},
    {DateTimePicker_End_Date,     K::DatePicker,  GroupBox_TZ,     "DateTimePicker_End_Date",     {112, 44, 81, 22},    L"",
         {}, 2},
    {RadioButton_TimeRange,       K::RadioButton, GroupBox_TZ,     "RadioButton_TimeRange",       {16, 71, 113, 17},    L"Time Range:",
         {.bold = true, .checked = true}, 3},
    {ComboBox_Range_Type,         K::ComboBox,    GroupBox_TZ,     "ComboBox_Range_Type",         {192, 68, 73, 21},    L"",
         {.items = {L"Minute", L"Hour", L"Day"}, .selected = 2}, 4},
    {DateTimePicker_Start_Time,   K::TimePicker,  GroupBox_TZ,     "DateTimePicker_Start_Time",   {192, 20, 73, 21},    L"",
         {}, 5},
    {DateTimePicker_End_Time,     K::TimePicker,  GroupBox_TZ,     "DateTimePicker_End_Time",     {192, 44, 73, 22},    L"",
         {}, 6},
    {SpinEdit_x_Factor,           K::SpinEdit,    GroupBox_TZ,     "SpinEdit_x_Factor",           {112, 69, 65, 22},    L"1",
         {.minValue = 0, .maxValue = 99, .maxLength = 2}, 7},
    {CheckBox_SplitFiles,         K::CheckBox,    GroupBox1,       "CheckBox_SplitFiles",         {265, 314, 97, 17},   L"Split Files",
         {.bold = true, .hint = L"If number of values more than 65000"}, 7},
    // Beside "Split Files", below the progress panel in z-order, which covers it during a run.
    {Button_Output,               K::Button,      GroupBox1,       "Button_Output",               {393, 314, 128, 16},  kShowOutput,
         {}, 8, {.click = &F::Button_OutputClick}},
    {GroupBox_Export,             K::GroupBox,    GroupBox1,       "GroupBox_Export",             {8, 313, 513, 49},    L" Export... ",
         {.hidden = true}, 6},
    {ProgressBar1,                K::ProgressBar, GroupBox_Export, "ProgressBar1",                {8, 13, 497, 17},     L"",
         {}},
    {ProgressBar2,                K::ProgressBar, GroupBox_Export, "ProgressBar2",                {8, 33, 497, 12},     L"",
         {}},
    {StatusBar,                   K::StatusBar,   *this,           "StatusBar",                   {0, 417, 526, 19},    L"",
         {.align = Align::Bottom, .hidden = true, .panels = {50, 50, 300}, .centred = true}},
    {GroupBox_Output,             K::GroupBox,    GroupBox1,       "GroupBox_Output",             {8, 363, 513, 74},    L" Files and values ",
         {.hidden = true}, 9},
    {Label_Format,                K::Label,       GroupBox_Output, "Label_Format",                {12, 20, 48, 13},     L"Format:",
         {.bold = true}},
    {ComboBox_Format,             K::ComboBox,    GroupBox_Output, "ComboBox_Format",             {72, 17, 193, 21},    L"",
         {.items = {L"Text files", L"CSV files", L"One CSV file, tags side by side"}, .selected = 0}, 0},
    {CheckBox_Quality,            K::CheckBox,    GroupBox_Output, "CheckBox_Quality",            {280, 19, 113, 17},   L"Quality codes",
         {.bold = true, .hint = L"Each value's quality code after it"}, 1},
    {Label_Values,                K::Label,       GroupBox_Output, "Label_Values",                {12, 48, 48, 13},     L"Values:",
         {.bold = true}},
    {RadioButton_AllValues,       K::RadioButton, GroupBox_Output, "RadioButton_AllValues",       {72, 47, 41, 17},     L"All",
         {.bold = true, .checked = true}, 2, {.click = &F::RadioButton_ValuesClick}},
    {RadioButton_Step,            K::RadioButton, GroupBox_Output, "RadioButton_Step",            {118, 47, 58, 17},    L"Every",
         {.bold = true}, 3, {.click = &F::RadioButton_ValuesClick}},
    {SpinEdit_Step,               K::SpinEdit,    GroupBox_Output, "SpinEdit_Step",               {180, 45, 49, 22},    L"1",
         {.minValue = 1, .maxValue = 999, .maxLength = 3}, 4},
    {ComboBox_Step_Unit,          K::ComboBox,    GroupBox_Output, "ComboBox_Step_Unit",          {233, 45, 72, 21},    L"",
         {.items = {L"Seconds", L"Minutes", L"Hours", L"Days"}, .selected = 2}, 5},
    {ComboBox_Aggregate,          K::ComboBox,    GroupBox_Output, "ComboBox_Aggregate",          {310, 45, 77, 21},    L"",
         {.items = {L"First", L"Last", L"Minimum", L"Maximum", L"Average", L"Sum", L"Count"}, .selected = 4}, 6},
    {CheckBox_Interpolated,       K::CheckBox,    GroupBox_Output, "CheckBox_Interpolated",       {396, 47, 105, 17},   L"Interpolated",
         {.bold = true, .hint = L"Over the line through the values, a value for every period"}, 7},
    };
    // clang-format on
    build(*this, std::span<const ui::Row<TForm1>>(rows));
    // Panel 1 counts the selected tags and starts at 0 for the empty list; panel 0 is for the
    // tree's child count and panel 2 for the run's entry number.
    StatusBar.setPanelText(1, L"0");
}

// setState only ever disables the project row. After the first expansion it stays disabled, so one
// window reads one project.
void TForm1::setState(State state) {
    state_ = state;
    const bool expanded = state != State::Collapsed;
    const bool exporting = state == State::Exporting;
    // The height comes from state_, so state_ is stored first.
    setOuterHeight(stateHeight());
    if (expanded) {
        ComboBox_Arcives.setEnabled(false);
        Button_Connect.setEnabled(false);
    }
    GroupBox1.setVisible(expanded);
    StatusBar.setVisible(expanded);
    // During a run the progress panel is shown over the export row.
    GroupBox_Export.setVisible(exporting);
    // These controls feed the request, which is read once at the start of a run. Disabling them
    // keeps what is shown equal to what is being exported.
    TreeView_Tag_Logging.setEnabled(!exporting);
    ListBox_Selected_Tags.setEnabled(!exporting);
    GroupBox_TZ.setEnabled(!exporting);
    GroupBox_Output.setEnabled(!exporting);
}

// Collapsed ignores outputShown_ (78). Expanded with the output group shown gives 463 + 75 = 538.
int TForm1::stateHeight() const {
    if (state_ == State::Collapsed) return kCollapsedHeight;
    return kExpandedHeight + (outputShown_ ? kOutputHeight : 0);
}

void TForm1::FormCreate() {
    // Long entries can be scrolled sideways.
    ListBox_Selected_Tags.setHorizontalExtent(scale(kSelectedTagsExtent));
    // Brings the step controls in line with the initial "All" radio button, which disables them.
    RadioButton_ValuesClick();
}

void TForm1::FormShow() {
    setState(State::Collapsed);

    // Must run before the caption is built, because timeZoneCaption reads TimeZoneInfo.bias, which
    // this fills.
    exporting::fillTimeZoneInfo();
    GroupBox_TZ.setText(platform::fromAnsi(exporting::timeZoneCaption(exporting::TimeZoneInfo.bias)));

    // The pickers start from the current local time; the exact defaults come from pickerDefaults.
    const exporting::PickerValues defaults = exporting::pickerDefaults(platform::localNow());
    DateTimePicker_Start_Time.setValue(defaults.startTime);
    DateTimePicker_Start_Date.setValue(defaults.startDate);
    DateTimePicker_End_Time.setValue(defaults.endTime);
    DateTimePicker_End_Date.setValue(defaults.endDate);

    const std::vector<std::string> projects = data.projects();
    // With no project to read, the window explains this in a stop box and closes without being
    // filled.
    if (projects.empty()) {
        Button_Connect.setEnabled(false);
        ui::dialogs().stopBox(handle(),
                              ui::StopBox{catalogue::kNoProjectMessage, catalogue::kNoProjectTitle, true});
        close();
        return;
    }
    for (const std::string& name : projects)
        ComboBox_Arcives.add(platform::fromAnsi(name));
    // The first project is preselected, so Connect always has a name to read.
    ComboBox_Arcives.setSelected(0);
}

void TForm1::Button_ConnectClick() {
    // On an error the window stays expanded and the tree keeps the nodes added so far. The disabled
    // project row leaves the focus with the window, and nothing in the tree is selected until the user
    // acts: a tree that takes the focus selects a node, whose tags panel 0 would count. Tab leads to the
    // tree, the first control in tab order.
    setState(State::Expanded);
    // The hidden ListBox1 serves as the scratch list of archive names.
    ItemListScratchList archiveNames(ListBox1);
    TreeViewSink tree(TreeView_Tag_Logging);
    // Declared last, so it is destroyed first: the tree repaints once whether readTree returns or
    // throws.
    RedrawOff quiet(TreeView_Tag_Logging);
    data.readTree(platform::toAnsi(ComboBox_Arcives.text()), archiveNames, tree);
}

void TForm1::TreeView_Tag_LoggingChange(ui::TreeNode node) {
    // Panel 0 shows the node's direct children. A node without children leaves the previous number
    // in place.
    showChildCount(TreeView_Tag_Logging, node, StatusBar, 0);
}

void TForm1::TreeView_Tag_LoggingClick(ui::TreeNode node) {
    showChildCount(TreeView_Tag_Logging, node, StatusBar, 0);
}

void TForm1::TreeView_Tag_LoggingDblClick() {
    // An archive node adds all of its tags and a tag node adds itself; the count in panel 1
    // follows.
    addEntries(TreeView_Tag_Logging, TreeView_Tag_Logging.selected(), ListBox_Selected_Tags);
    StatusBar.setPanelText(1, std::to_wstring(ListBox_Selected_Tags.count()));
}

void TForm1::TreeView_Tag_LoggingKeyDown(unsigned key, ui::Shift) {
    // Enter on the tree acts like a double-click.
    if (key == VK_RETURN) TreeView_Tag_LoggingDblClick();
}

void TForm1::ListBox_Selected_TagsDblClick() {
    // Double-clicking an entry removes the selected one and selects its successor.
    deleteSelectedEntry(ListBox_Selected_Tags);
    StatusBar.setPanelText(1, std::to_wstring(ListBox_Selected_Tags.count()));
}

void TForm1::ListBox_Selected_TagsKeyDown(unsigned key, ui::Shift shift) {
    // F3 previews the selected entry. Delete removes it, Shift+Delete empties the list, and panel
    // 1 is refreshed after any key.
    if (key == VK_F3) PreviewSelectedEntry();
    if (key == VK_DELETE) {
        if (shift.shift)
            ListBox_Selected_Tags.clear();
        else
            deleteSelectedEntry(ListBox_Selected_Tags);
    }
    StatusBar.setPanelText(1, std::to_wstring(ListBox_Selected_Tags.count()));
}

void TForm1::ListBox_Selected_TagsContextMenu(POINT at) {
    // Without a selected entry there is no menu. Item 0, the only item, is Preview.
    if (ListBox_Selected_Tags.selected() < 0) return;
    if (ui::dialogs().popupMenu(handle(), at, {L"Preview\u2026\tF3"}) == 0) PreviewSelectedEntry();
}

void TForm1::PreviewSelectedEntry() {
    const int index = ListBox_Selected_Tags.selected();
    if (index < 0) return;
    // Closed previews are dropped before a new one is added, so the vector holds only open
    // previews plus the new one.
    std::erase_if(previews_, [](const std::unique_ptr<TPreview>& p) { return p->closed(); });
    // The preview gets a copy of the window cut to whole seconds, plus a pointer to the form's
    // zone, which outlives it.
    PreviewRequest request{platform::toAnsi(ComboBox_Arcives.text()), server(),
                           platform::toAnsi(ListBox_Selected_Tags.item(index)),
                           exporting::wholeSeconds(chosenTimeWindow(*this)), &zone()};
    // Owned by the form, so any preview still open is destroyed with it.
    previews_.push_back(std::make_unique<TPreview>(handle(), std::move(request), dpi()));
    previews_.back()->show();
}

// Only the previews that have not been closed; ownership stays with previews_.
std::vector<TPreview*> TForm1::previews() const {
    std::vector<TPreview*> open;
    for (const std::unique_ptr<TPreview>& p : previews_)
        if (!p->closed()) open.push_back(p.get());
    return open;
}

void TForm1::SpeedButton_SelecrDirectoryClick() {
    const std::wstring folder = ui::dialogs().browseFolder(handle(), L"Select Directory");
    // An empty result means the browse was cancelled, and the old path stays.
    if (!folder.empty()) Edit_Export_Path.setText(folder);
}

void TForm1::Button_OutputClick() {
    outputShown_ = !outputShown_;
    // The window grows before the group shows, and the group hides before the window shrinks: it is
    // never drawn cut off.
    if (outputShown_) setOuterHeight(stateHeight());
    GroupBox_Output.setVisible(outputShown_);
    if (!outputShown_) setOuterHeight(stateHeight());
    // The text shows what the next click will do.
    Button_Output.setText(outputShown_ ? kHideOutput : kShowOutput);
}

void TForm1::RadioButton_ValuesClick() {
    // The step count, unit, aggregate and interpolation apply only under "Every", so they are
    // enabled only while it is checked.
    const bool step = RadioButton_Step.checked();
    for (ui::Control* c :
         {static_cast<ui::Control*>(&SpinEdit_Step), static_cast<ui::Control*>(&ComboBox_Step_Unit),
          static_cast<ui::Control*>(&ComboBox_Aggregate), static_cast<ui::Control*>(&CheckBox_Interpolated)})
        c->setEnabled(step);
}

void TForm1::Button_ExportClick() {
    const int count = ListBox_Selected_Tags.count();
    // With no entries selected, a click does nothing at all.
    if (count == 0) return;

    // A close request, even one that comes while the save dialog is open, waits for the run's end.
    Busy busy(*this);
    // The one side-by-side file is named before anything starts: Cancel starts nothing.
    std::string widePath;
    // Only the side-by-side format asks for a file. An empty name from Cancel returns before any
    // state changes.
    if (chosenFormat(*this) == exporting::FileFormat::WideCsv) {
        widePath = platform::toAnsi(chooseWideFile(*this));
        if (widePath.empty()) return;
    }

    // Error, stop or not, the window returns to Expanded.
    setState(State::Exporting);
    // The range is the entry count; entryStarted moves the bar to each entry's number.
    ProgressBar1.setRange(0, count);
    ProgressBar1.setPosition(0);
    // Both flags belong to one run and are cleared before it starts. FormKeyPreview reads them.
    stopRequested_ = false;
    runFailed_ = false;
    try {
        // Its scope closes before either setState(Expanded), on success or while an error unwinds.
        // The row is therefore enabled and focused again before the progress panel hides.
        CoveredExportRow row(*this);
        // Read once: until the run ends, every control that sets the request is disabled or covered.
        const exporting::ExportRequest request = exportRequest(*this, widePath);
        FormExportView view(*this);
        try {
            exporting::runExport(request, ADOConnection_ArchiveData, view);
        } catch (...) {
            // What the user did while the run held the window (a provider that takes seconds to
            // answer) is the run's, a close request above all: the window takes it as the run's passes
            // do, before the error box comes up and would take the keys instead.
            runFailed_ = true;
            // Lets queued input, such as an Escape or a close request, be handled before the
            // rethrow, while runFailed_ already tells FormKeyPreview that there is nothing to
            // stop.
            ui::processMessages();
            throw;
        }
    } catch (...) {
        // The window is restored before the error leaves the handler, so the error is never
        // reported over a still-covered row.
        setState(State::Expanded);
        throw;
    }
    setState(State::Expanded);
}

bool TForm1::FormKeyPreview(unsigned key, ui::Shift) {
    // Only Escape during a run is taken here; any other key goes on as usual.
    if (key != VK_ESCAPE || state_ != State::Exporting) return false;
    // A run that failed has nothing left to stop.
    if (runFailed_) return true;
    // The run waits while the question is open; Yes ends it after the row it has just written.
    if (!stopRequested_ && ui::dialogs().askYesNo(handle(), L"Stop the export?", ui::applicationTitle()))
        stopRequested_ = true;
    // Escape is consumed in either case. After a No, the next Escape asks again; after a Yes,
    // further presses are swallowed without a question.
    return true;
}

} // namespace app
