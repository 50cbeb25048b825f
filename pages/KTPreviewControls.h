#pragma once
// The easing preview (the easing curve of a key frame from its two parameters), the corner-style list
// (items with a picture and a name) and the font list (font items drawn in the light interface font;
// while the list is open each highlighted font is shown in an attached font display window), with
// that display window: a pop-up that never takes the focus and draws a sample of a font.

#include "pages/KTOwnerDrawnControl.h"

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/popupwin.h>
#include <wx/string.h>

class CFontData;
class KTOwnerDrawnCombo;
class wxDC;

class KTEasingPreviewButton : public KTOwnerDrawnControl {
public:
    KTEasingPreviewButton(wxWindow* parent, int id);

    // Store the parameter and redraw at once; the exponents are parameter + 1.
    void SetEaseIn(double parameter);
    void SetEaseOut(double parameter);
    double GetEaseIn() const { return m_easeIn; }
    double GetEaseOut() const { return m_easeOut; }

    // The curve's 21 points in client pixels for a client size: the second half from the centre,
    // then the first half from the bottom-left corner.
    static std::vector<wxPoint> CurvePoints(double easeIn, double easeOut, const wxSize& size);

protected:
    void DrawItem(wxDC& dc, const wxRect& rect, unsigned state) override;

private:
    double m_easeIn = 0.0;
    double m_easeOut = 0.0;
};

// What a corner-style item's data points to; owned by the page that fills the list.
struct KTCornerStyleItem {
    wxBitmap picture;
    wxString name;
};

class KTCornerStylesComboBox : public KTBoundControl {
public:
    // The item is a KTOwnerDrawnCombo; item data are KTCornerStyleItem pointers.
    KTCornerStylesComboBox(wxWindow* parent, int id);
    ~KTCornerStylesComboBox() override;
    KTOwnerDrawnCombo* GetCombo() const;

    void DrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const;
};

// The pop-up that shows a sample of a font at height 48 on the tooltip colours.
class CFontDisplayWindow : public wxPopupWindow {
public:
    CFontDisplayWindow() = default;
    // Made hidden, a child of parent; it never takes the focus.
    bool CreatePopup(wxWindow* parent, const wxRect& screenRect);
    using wxPopupWindow::SetFont;
    // The font's face (with its weight and slant) drawn at height 48; repaints. Null shows nothing.
    void SetFont(const CFontData* font);
    // A face by name, for items that are not font records.
    void SetFontFace(const wxString& faceName);
    void SetSampleText(const wxString& text);
    const wxString& GetFaceName() const { return m_faceName; }
    const wxString& GetSampleText() const { return m_sample; }
    // How many times a font was handed to the window.
    int GetShownCount() const { return m_shownCount; }
    bool AcceptsFocus() const override { return false; }

private:
    void OnPaint(wxPaintEvent& event);

    wxString m_faceName;
    int m_weight = 400;
    bool m_italic = false;
    wxString m_sample = "Sample";
    int m_shownCount = 0;
};

class KTFontComboBox : public KTBoundControl {
public:
    // The item is a KTOwnerDrawnCombo; item data are the font gallery's font items (CNamedObject
    // pointers, CFontData records shown as such). display may be null; it is not owned.
    KTFontComboBox(wxWindow* parent, int id, CFontDisplayWindow* display);
    ~KTFontComboBox() override;
    KTOwnerDrawnCombo* GetCombo() const;
    void SetDisplayWindow(CFontDisplayWindow* display) { m_display = display; }

    void DrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const;
    int MeasureItem(size_t item) const;
    int CompareItem(int, int) const { return 0; }

private:
    wxString ItemName(int item) const;

    CFontDisplayWindow* m_display = nullptr;
    int m_itemHeight = 14;
};
