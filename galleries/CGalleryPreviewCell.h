#pragma once
// CGalleryPreviewCell: what the material, environment and preset cells share on top of the preview
// window. The cell flags (editable, dragging, accepts drops), the notifications to the owner and the
// reading of a dragged block. An item whose content cannot be read from its file is shown broken: the
// crossed-square picture and a tool tip with its description and the reason; such an item starts no
// drag and opens no dialog.

#include "app/AppClipboard.h"
#include "pages/CPreviewWindow.h"

#include <wx/string.h>
#include <wx/weakref.h>

#include <cstdint>
#include <vector>

class CPreviewObject;

class CGalleryPreviewCell : public CPreviewWindow {
public:
    // Cell flags.
    static constexpr uint32_t kEditable = 0x1;
    static constexpr uint32_t kDragging = 0x2;
    static constexpr uint32_t kAcceptsDrops = 0x4;

    // Every cell animates while it has the focus. A cell that takes items (materials, environments)
    // answers drags of its format and reads what is dropped; the others refuse every drop.
    explicit CGalleryPreviewCell(bool takesItems);
    ~CGalleryPreviewCell() override;

    bool Create(const char* windowName, long style, const wxRect& rect, wxWindow* parent, int id);

    void SetEditable() { m_cellFlags |= kEditable; }
    void AcceptDrops() { m_cellFlags |= kAcceptsDrops; }
    bool IsEditable() const { return (m_cellFlags & kEditable) != 0; }
    bool IsDragging() const { return (m_cellFlags & kDragging) != 0; }
    bool AcceptsDrops() const { return (m_cellFlags & kAcceptsDrops) != 0; }
    void SetDragging() { m_cellFlags |= kDragging; }
    void ClearDragging() { m_cellFlags &= ~kDragging; }
    uint32_t GetCellFlags() const { return m_cellFlags; }

    // Checks that the item's content can be read first; an unreadable one is shown broken and the
    // window holds no item.
    bool SetObject(CPreviewObject* object, bool reset) override;
    bool IsBroken() const { return m_brokenItem != nullptr; }
    CPreviewObject* GetBrokenItem() const { return m_brokenItem; }
    const wxString& GetBrokenReason() const { return m_brokenReason; }

    // Where the notifications go; the parent when none is set.
    void SetOwner(wxWindow* owner) { m_owner = owner; }
    wxWindow* GetOwner() const;
    // KT_EVT_NOTIFY with the cell's id and the code, the cell as its object.
    void Notify(int code);

    // The gallery format the drag format is; kFormatCount when it is none of them.
    AppClipboardFormat GetDragClipboardFormat() const;

    // Copy while the cell could take the data, none over itself as the drag's source or when it takes
    // no drops of its format.
    wxDragResult OnDragEnter(wxDataObject* data, int keyState, const wxPoint& point) override;
    void OnDragLeave() override;
    wxDragResult OnDragOver(wxDataObject* data, int keyState, const wxPoint& point) override;
    // A block of the format that holds an item is shown and notified; any other drop, a damaged or
    // foreign block included, changes nothing and reports no effect.
    bool OnDrop(wxDataObject* data, wxDragResult effect, const wxPoint& point) override;

protected:
    // Whether the item can be read; the reason when not. Materials and environments raise when their
    // file cannot be read; a preset is left unloaded.
    static bool ProbeItem(CPreviewObject* item, wxString& reason);
    // Whether the data offers the drag format: for the drop target's own data what the source offers
    // during the drag or what arrived at the drop, for other data what it holds.
    bool OffersDragFormat(wxDataObject* data, bool dropped) const;
    // The bytes of the drag format the data holds; false when none.
    bool GetDroppedBlock(wxDataObject* data, std::vector<uint8_t>& block) const;
    // The item a dropped block holds, unreferenced (null for none); raises the archive's exception
    // for a bad block.
    virtual CPreviewObject* ReadDroppedBlock(const std::vector<uint8_t>& block);
    // The notification of a drop.
    virtual int GetDroppedCode() const { return 0; }

    uint32_t m_cellFlags = 0;

private:
    void ClearBroken();
    void OnPaintBroken(wxPaintEvent& event);

    bool m_takesItems;
    wxWeakRef<wxWindow> m_owner;
    CPreviewObject* m_brokenItem = nullptr; // one reference held
    wxString m_brokenReason;
};
