#pragma once
// CBevelPaletteWindow: the palette of the five bevel styles of extruded objects, each a picture with its
// name under it. Pressing a style starts a drag of its bevel block (the name, the style index and the
// drop mode 1), which a view gives the extrusion it lands on. The styles are fixed: no files, no
// categories, no editing.

#include "galleries/CGalleryPaletteWindow.h"

#include <cstdint>

class CBevelPreviewWindow : public CAppDropWindow {
public:
    CBevelPreviewWindow() = default;

    bool Create(const wxString& name, const wxRect& rect, wxWindow* parent, int id);

    void SetDragFormat(const wxDataFormat& format) { m_dragFormat = format; }
    const wxDataFormat& GetDragFormat() const { return m_dragFormat; }
    void SetStyleIndex(int index) { m_styleIndex = index; }
    int GetStyleIndex() const { return m_styleIndex; }
    void SetBitmapId(uint32_t id) { m_bitmapId = id; }
    uint32_t GetBitmapId() const { return m_bitmapId; }
    const wxString& GetText() const { return m_text; }
    // The tip: the name, at most 79 characters.
    wxString GetToolTipText() const;

    // A drag of the style's block; nothing without a name or a format.
    void BeginDrag();

private:
    void OnPaint(wxPaintEvent& event);

    wxDataFormat m_dragFormat;
    int m_styleIndex = -1;
    uint32_t m_bitmapId = 0;
    wxString m_text;
};

class CBevelPaletteWindow : public CGalleryPaletteWindow {
public:
    static constexpr int kStyleCount = 5;

    CBevelPaletteWindow();
    ~CBevelPaletteWindow() override;

    // The five cells made when missing, then laid out.
    void Fill();
    CBevelPreviewWindow* GetBevelCell(int index) const;

    wxString GetEmptyText() const override;
    wxString GetCellLabel(int index) const override;

protected:
    wxWindow* MakeCell(int index) override;
    void CopyDragFormat(wxWindow* cell) override;
};
