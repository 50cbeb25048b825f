#pragma once
// The palettes of the gallery tool bar: each shows the items of one category as cells and gives the
// drags it starts its drag format. Only what the bar calls is here: creation, the format, the category
// shown and the refresh of the cells.

#include <wx/dataobj.h>
#include <wx/window.h>

class CNamedNamedObjectList;

template <int Kind> class KTGalleryPalette : public wxWindow {
public:
    bool Create(wxWindow* parent, int id, const wxRect& rect, long style, int kind = Kind) {
        m_kind = kind;
        if (!wxWindow::Create(parent, id, rect.GetPosition(), rect.GetSize(), style | wxBORDER_SUNKEN))
            return false;
        SetBackgroundColour(*wxWHITE);
        return true;
    }
    void SetFormat(const wxDataFormat& format) { m_format = format; }
    const wxDataFormat& GetFormat() const { return m_format; }
    // The category whose items the cells show; null: none (an empty palette).
    void ShowCategory(CNamedNamedObjectList* category) {
        m_category = category;
        RefreshCells();
    }
    CNamedNamedObjectList* GetCategory() const { return m_category; }
    void RefreshCells() { Refresh(); }
    int GetKind() const { return m_kind; }

private:
    wxDataFormat m_format;
    CNamedNamedObjectList* m_category = nullptr;
    int m_kind = Kind;
};

class CMaterialPaletteWindow : public KTGalleryPalette<0> {};
class CEnvironmentPaletteWindow : public KTGalleryPalette<0> {};
// Kind 2 animation sets, 3 lighting sets, 4 model sets.
class CAnimationPaletteWindow : public KTGalleryPalette<2> {};
class CBevelPaletteWindow : public KTGalleryPalette<0> {};
