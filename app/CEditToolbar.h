#pragma once
// CEditToolbar: the fixed bar of image buttons across the top of the frame in the scene editor: file
// commands, object creation, lights, cameras, view and render toggles, undo and redo. The buttons take
// their enabled and checked states from the commands' update handlers.

#include <array>
#include <memory>

#include "app/CAppControlBar.h"

#include <wx/string.h>

class KTTransparentButton;
class wxWindow;

class CEditToolbar : public CAppControlBar {
public:
    static constexpr int kButtonCount = 29; // the array; the first 28 become windows
    static constexpr int kWindowCount = 28;
    static constexpr int kButtonSize = 32;
    static constexpr int kButtonY = 5;
    static constexpr int kFirstX = 4;
    static constexpr int kGroupGap = 12;
    // Command ids of the buttons in order, and the group each starts (1 to 9).
    static const std::array<int, kWindowCount> kCommands;
    static const std::array<int, kWindowCount> kGroups;

    CEditToolbar();
    ~CEditToolbar() override;

    bool Create(wxWindow* parent, long style, long extendedStyle, int id);

    // 32767 by 40 horizontal, 40 by 32767 vertical.
    wxSize CalcFixedLayout(bool stretch, bool horizontal) const;
    wxSize CalcDynamicLayout(int length, int mode) override;

    // The x position of each button in the laid-out bar.
    static std::array<int, kWindowCount> ButtonPositions();
    // The button window of a command id; null when none.
    wxWindow* GetButton(int commandId) const;
    // The button objects; the last of them makes no window.
    KTTransparentButton* GetButtonObject(int index) const { return m_buttons[size_t(index)].get(); }
    bool ButtonsCreated() const { return m_buttonsCreated; }

private:
    void OnSize(wxSizeEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnUpdateButton(wxUpdateUIEvent& event);
    // The index of the button of a window id; -1 when none.
    static int ButtonIndex(int windowId);
    void PlaceButtons();
    void ShowPrompt(const wxString& prompt);

    std::array<std::unique_ptr<KTTransparentButton>, kButtonCount> m_buttons;
    std::array<wxString, kWindowCount> m_prompts;
    int m_promptButton = -1;
    bool m_buttonsCreated = false;
};
