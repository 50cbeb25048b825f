#pragma once
// CBezierBarBase: what the two path editors' tool bars share: one row of image buttons (push or
// radio) at fixed x positions, created from a table, each sending its command to the frame and taking
// its state from the command's update handler; the fixed layout (one 40-pixel band) and the dynamic
// layout's column count.

#include <memory>
#include <vector>

#include "app/CAppControlBar.h"

class KTTransparentButton;

class CBezierBarBase : public CAppControlBar {
public:
    static constexpr int kButtonSize = 32;
    static constexpr int kButtonY = 5;
    // A button of the table: its command, its image's resource id, radio or push, its x.
    struct ButtonEntry {
        int command;
        unsigned image;
        bool radio;
        int x;
    };

    explicit CBezierBarBase(const std::vector<ButtonEntry>& buttons);
    ~CBezierBarBase() override;

    // 0x7FFF by 40 horizontal, 40 by 0x7FFF vertical.
    wxSize CalcFixedLayout(bool stretch, bool horizontal) const;
    wxSize CalcDynamicLayout(int length, int mode) override;

    // The button window of a command id; null when none.
    wxWindow* GetButton(int commandId) const;
    KTTransparentButton* GetButtonObject(int commandId) const;
    bool IsReady() const { return m_ready != 0; }
    const std::vector<ButtonEntry>& GetButtonEntrys() const { return m_entries; }

protected:
    // The bar (164 by 36), its buttons, the handlers; the ready flag is set by the caller.
    bool CreateBar(wxWindow* parent, long style, long extendedStyle, int id);
    // Places the buttons (and what the bar adds) once ready.
    virtual void PlaceItems();
    void OnSize(wxSizeEvent& event);

    std::vector<ButtonEntry> m_entries;
    std::vector<std::unique_ptr<KTTransparentButton>> m_buttons;
    int m_ready = 0;

private:
    void OnButton(wxCommandEvent& event);
    void OnUpdateButton(wxUpdateUIEvent& event);
    int IndexOfWindowId(int windowId) const;
};
