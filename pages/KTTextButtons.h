#pragma once
// Owner-drawn text buttons: the caption centred on a flat face of a chosen colour inside a raised or
// sunken 3D frame. Modes (the low byte of Create's style; 0 after binding, set by the owner): 0 push,
// 2 and 3 check, 4, 5, 6 and 9 radio (a press selects), 8 check with a drop-down arrow at the right.
// KTCheckTextButton is the same button under its own name.

#include "pages/KTOwnerDrawnControl.h"

#include <cstdint>
#include <memory>

class wxMenu;

class KTTextButton : public KTOwnerDrawnControl {
public:
    // The width of mode 8's arrow area.
    static constexpr int kArrowWidth = 20;

    KTTextButton();
    explicit KTTextButton(int id);
    KTTextButton(wxWindow* parent, int id);
    ~KTTextButton() override;

    virtual bool Create(const wxString& caption, long style, const wxRect& rect, wxWindow* parent, int id);
    // The popup menu becomes a copy of the source's items.
    void SetMenu(const wxMenu* source);
    wxMenu* GetMenu() const { return m_menu.get(); }

    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }
    // Setting reacts in modes 2 to 6, 8 and 9; returns 1.
    int OnSetCheck(int state);
    int GetCheck() const { return m_check; }
    void SetAutoRepeat(int autoRepeat) { m_autoRepeat = autoRepeat; }
    int GetAutoRepeat() const { return m_autoRepeat; }

    // Colours are COLORREF; a pressed text colour of -1 keeps the window-text colour.
    void SetFaceColor(uint32_t colour);
    uint32_t GetFaceColor() const { return m_faceColour; }
    void SetPressedFaceColor(uint32_t colour) { m_pressedFaceColour = colour; }
    void SetPressedTextColor(uint32_t colour) { m_pressedTextColour = colour; }

    // Where the caption is drawn (x, y, and the measured size) for the state.
    wxRect CaptionRect(wxDC& dc, bool selected) const;

protected:
    void DrawItem(wxDC& dc, const wxRect& rect, unsigned state) override;

private:
    void BindInput();
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);

    int m_mode = 0;
    int m_check = 0;
    int m_autoRepeat = 0;
    std::unique_ptr<wxMenu> m_menu;
    uint32_t m_pressedFaceColour = 0;
    uint32_t m_pressedTextColour = uint32_t(-1);
    uint32_t m_faceColour = 0;
};

class KTCheckTextButton : public KTTextButton {
public:
    KTCheckTextButton() = default;
    KTCheckTextButton(wxWindow* parent, int id) : KTTextButton(parent, id) {}
};
