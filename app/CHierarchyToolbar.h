#pragma once
// CHierarchyToolbar: the hierarchy tool bar, the scene's object tree. One item per object with the image
// of its kind and its name; selecting an item selects the object, the document's selection is mirrored
// back; items are renamed in place, deleted with the Delete key, dragged under another object (keeping
// its world placement over the whole animation) or, with Shift, among their siblings. The expansion of
// each item is kept in its object's tree-state word; the object's item word holds a serial number that
// the bar maps to its item, never a pointer.

#include "app/CAppControlBar.h"

#include <wx/treebase.h>

#include <cstdint>
#include <unordered_map>

class C3DObject;
class CAppDoc;
class KTChangeListener;
class wxGenericDragImage;
class wxImageList;
class wxMouseEvent;
class wxTreeCtrl;
class wxTreeEvent;

// WM_USER + 90: rebuild the tree.
wxDECLARE_EVENT(EVT_REBUILD_HIERARCHY, wxCommandEvent);

class CHierarchyToolbar : public CAppControlBar {
public:
    static constexpr int kTreeId = 10832;
    static constexpr int kTreeInset = 5;
    static constexpr int kImageCount = 54;
    static constexpr int kMaxTextLength = 255;
    // Tree-state bits kept in the object.
    static constexpr uint32_t kStateSelected = 0x2;
    static constexpr uint32_t kStateExpanded = 0x20;
    // Strings and cursors.
    static constexpr unsigned kRenameStepId = 6006;
    static constexpr unsigned kReparentStepId = 6074;
    static constexpr unsigned kMoveStepId = 6075;
    static constexpr unsigned kNameInUseId = 10102;
    static constexpr unsigned kNameTooLongId = 10842;
    static constexpr int kNoDropCursorId = 610;
    static constexpr int kCompositeDropCursorId = 851;
    // The cursor a drag shows.
    enum class DragCursor { kArrow, kNoDrop, kCompositeDrop };

    CHierarchyToolbar();
    ~CHierarchyToolbar() override;

    bool Create(wxWindow* parent, long style, int id);
    // True while a label of the tree is being edited.
    virtual bool IsEditingLabel() const { return m_labelEditing; }
    // The document and the object at the top of the tree (the document's scene when null); rebuilds.
    virtual int SetRoot(CAppDoc* document, C3DObject* root);
    // Rebuilds unless the bar is itself selecting; 1.
    int RequestRebuild();
    // 0 while the bar is selecting, else 1.
    virtual int Rebuild();
    virtual int SyncSelection(C3DObject* object);
    // The image of the object's item.
    static int GetImageIndex(const C3DObject* object);
    bool CanDropOn(C3DObject* dragged, C3DObject* target) const;
    // The bar's listener, put into a document's global listener list.
    virtual KTChangeListener* GetListener() { return this; }
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

    wxTreeCtrl* GetTree() const { return m_tree; }
    wxImageList* GetImageList() const { return m_images; }
    CAppDoc* GetDocument() const { return m_document; }
    C3DObject* GetRoot() const { return m_root; }
    // The item of an object; invalid when it has none.
    wxTreeItemId GetItem(const C3DObject* object) const;
    C3DObject* GetItemObject(const wxTreeItemId& item) const;
    bool IsDragging() const { return m_dragging; }
    DragCursor GetDragCursor() const { return m_cursor; }
    C3DObject* GetDropObject() const { return m_dropTarget; }
    // The item after which the insert mark is drawn; invalid when none.
    wxTreeItemId GetInsertMarkItem() const { return m_insertMarkItem; }

private:
    void LoadImages();
    void InsertChildren(C3DObject* parent, const wxTreeItemId& parentItem, C3DObject*& selected);
    wxTreeItemId InsertItem(C3DObject* object, const wxTreeItemId& parentItem, C3DObject*& selected);
    void Layout(const wxSize& size);
    void SelectMoved(C3DObject* moved);
    void ShowInsertMark(const wxTreeItemId& item);
    void SetDragCursor(DragCursor cursor);
    // The drop highlight on the item (none when invalid).
    void Highlight(const wxTreeItemId& item);
    void EndDrag();

    void OnSize(wxSizeEvent& event);
    void OnRebuildMessage(wxCommandEvent& event);
    void OnSelChanged(wxTreeEvent& event);
    void OnItemExpanded(wxTreeEvent& event);
    void OnItemCollapsed(wxTreeEvent& event);
    void OnItemActivated(wxTreeEvent& event);
    void OnBeginLabelEdit(wxTreeEvent& event);
    void OnEndLabelEdit(wxTreeEvent& event);
    void OnKeyDown(wxTreeEvent& event);
    void OnBeginDrag(wxTreeEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    wxTreeCtrl* m_tree = nullptr;
    wxImageList* m_images = nullptr;
    wxWindow* m_insertMark = nullptr;
    CAppDoc* m_document = nullptr;
    C3DObject* m_root = nullptr;
    C3DObject* m_selected = nullptr;
    C3DObject* m_dragged = nullptr;
    C3DObject* m_dropTarget = nullptr;
    wxTreeItemId m_dragItem;
    wxTreeItemId m_dropItem;
    wxTreeItemId m_insertMarkItem;
    wxGenericDragImage* m_dragImage = nullptr;
    wxTreeItemId m_highlighted;
    DragCursor m_cursor = DragCursor::kArrow;
    bool m_dragging = false;
    bool m_selecting = false;
    bool m_rebuilding = false;
    bool m_labelEditing = false;
    bool m_treeCreated = false;
    // The object of each item, and the item of each serial number the objects' item words hold.
    std::unordered_map<const C3DObject*, wxTreeItemId> m_items;
    uint32_t m_nextSerial = 1;
};
