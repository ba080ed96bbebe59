#pragma once
// The modal boxes and the shell's folder browser and save dialog, behind one seam: a test puts its own
// Dialogs in place, answers what is asked and records it.
#include <windows.h>

#include <string>
#include <vector>

namespace ui {

// A modal box with the stop icon and one OK button that answers both Enter and Escape.
struct StopBox {
    std::wstring text;
    std::wstring title;
    // The system's message box, with its sound, when false. When true, a box of our own, centred on
    // the screen, silent.
    bool quiet = false;
};

// What the save dialog asks for: one file of one type.
struct SaveFile {
    std::wstring title;
    std::wstring folder;    // where it opens, whatever folder was chosen before; ignored when no folder
    std::wstring name;      // the name it proposes
    std::wstring typeName;  // e.g. "CSV files"
    std::wstring extension; // without the dot: the one type offered, and added to a name typed without it
};

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual void stopBox(HWND owner, const StopBox& box) = 0;
    // The shell's folder browser, modal over owner, rooted at the desktop, file-system folders only,
    // nothing preselected, the instruction shown inside it. The chosen path; empty on Cancel.
    virtual std::wstring browseFolder(HWND owner, const std::wstring& instruction) = 0;
    // The system's modal box with the question icon and the buttons Yes and No. True for Yes.
    virtual bool askYesNo(HWND owner, const std::wstring& text, const std::wstring& title) = 0;
    // The shell's save dialog, modal over owner; it asks before replacing a file. The chosen file's full
    // path; empty on Cancel. Throws when the dialog cannot be shown. Dialogs that do not answer it
    // themselves show the system's.
    virtual std::wstring saveFile(HWND owner, const SaveFile& file);
    // A context menu of items at a point of the screen, over owner. The index of the item chosen; -1
    // when the menu was dismissed. Dialogs that do not answer it themselves show the system's.
    virtual int popupMenu(HWND owner, POINT at, const std::vector<std::wstring>& items);
};

Dialogs& dialogs();
// Puts a test's dialogs in place of the system's; null restores the system's.
void setDialogs(Dialogs* replacement);

} // namespace ui
