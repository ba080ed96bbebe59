#include "ui/TreeView.h"

#include <windowsx.h>

#include <iterator>

namespace ui {

void TreeView::createWindow(HWND parent, const Rect& place, std::wstring_view, const Settings& s) {
    const DWORD style = TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_TABSTOP;
    if (!createSystem(WC_TREEVIEWW, childStyle(s) | style, WS_EX_CLIENTEDGE, parent, place, L"")) return;
    if (s.indent > 0) SendMessageW(hwnd_, TVM_SETINDENT, static_cast<WPARAM>(s.indent), 0);
}

bool TreeView::notify(NMHDR& header, LRESULT& result) {
    switch (header.code) {
    case NM_CLICK:
        if (onClick) {
            const TreeNode node = nodeAt(pressedAt_);
            raise([&] { onClick(node); });
        }
        return false;
    case NM_DBLCLK:
        raise(onDblClick);
        result = 0;
        return true;
    case TVN_SELCHANGEDW:
        if (onChange) {
            const TreeNode node{reinterpret_cast<NMTREEVIEWW&>(header).itemNew.hItem};
            raise([&] { onChange(node); });
        }
        return true;
    }
    return false;
}

bool TreeView::message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    // A click's node is the one under the press that began it. Not the message position: for a
    // posted click that is where the cursor is, not where the click is.
    if (msg == WM_LBUTTONDOWN) pressedAt_ = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    raiseKeyDown(onKeyDown, msg, wp);
    return Control::message(msg, wp, lp, result);
}

TreeNode TreeView::nodeAt(POINT p) const {
    TVHITTESTINFO hit{};
    hit.pt = p;
    const auto item =
        reinterpret_cast<HTREEITEM>(SendMessageW(hwnd_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    return (hit.flags & TVHT_ONITEM) ? TreeNode{item} : TreeNode{};
}

TreeNode TreeView::add(TreeNode parent, std::wstring_view text) {
    std::wstring s(text);
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent ? parent.item : TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = s.data();
    // Straight to the tree view class's own procedure: our subclass does nothing with an insert, and
    // under Wine each pass through the subclass chain costs server round trips (measured: 100,000
    // inserts took 28 s that way, 3.5 s this way).
    const auto treeProc = reinterpret_cast<WNDPROC>(GetClassLongPtrW(hwnd_, GCLP_WNDPROC));
    return TreeNode{reinterpret_cast<HTREEITEM>(
        CallWindowProcW(treeProc, hwnd_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)))};
}

void TreeView::clear() {
    SendMessageW(hwnd_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
}

std::wstring TreeView::text(TreeNode node) const {
    if (!node) return {};
    // Labels longer than this are cut; the system's own limit for shown labels is 260.
    wchar_t buffer[1024] = {};
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = node.item;
    item.pszText = buffer;
    item.cchTextMax = static_cast<int>(std::size(buffer));
    SendMessageW(hwnd_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return item.pszText ? item.pszText : L"";
}

static TreeNode nextItem(HWND hwnd, UINT relation, HTREEITEM item) {
    return TreeNode{reinterpret_cast<HTREEITEM>(
        SendMessageW(hwnd, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)))};
}

TreeNode TreeView::parentOf(TreeNode node) const {
    return node ? nextItem(hwnd_, TVGN_PARENT, node.item) : TreeNode{};
}

TreeNode TreeView::firstChild(TreeNode node) const {
    return node ? nextItem(hwnd_, TVGN_CHILD, node.item) : nextItem(hwnd_, TVGN_ROOT, nullptr);
}

TreeNode TreeView::nextSibling(TreeNode node) const {
    return node ? nextItem(hwnd_, TVGN_NEXT, node.item) : TreeNode{};
}

int TreeView::childCount(TreeNode node) const {
    int n = 0;
    for (TreeNode c = firstChild(node); c; c = nextSibling(c))
        ++n;
    return n;
}

TreeNode TreeView::selected() const {
    return nextItem(hwnd_, TVGN_CARET, nullptr);
}

void TreeView::select(TreeNode node) {
    SendMessageW(hwnd_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(node.item));
}

int TreeView::count() const {
    return static_cast<int>(SendMessageW(hwnd_, TVM_GETCOUNT, 0, 0));
}

} // namespace ui
