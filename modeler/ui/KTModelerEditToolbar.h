#pragma once
// KTModelerEditToolbar: the modeler's edit tool bar, a row of image buttons sending the modeler view's
// commands (save, the primitive and transform tools, the selection modes, texture and edge modes,
// conversion, undo and redo) and the red text button that leaves mesh editing. The buttons take their
// enabled and checked states from the commands' update handlers.

#include <array>
#include <memory>

#include "app/CAppControlBar.h"
#include "modeler/ui/KTModelerCommandIds.h"

class KTTextButton;
class KTTransparentButton;

class KTModelerEditToolbar : public CAppControlBar {
public:
    static constexpr int kButtonCount = 26;
    static constexpr int kButtonSize = 30;
    static constexpr int kButtonY = 5;
    static constexpr int kTextButtonId = modelercmd::kMeshEditMode;
    static constexpr unsigned kTextStringId = 1652;
    // Command, image and mode of each button.
    struct Button {
        int command;
        unsigned image;
        int mode;
    };
    static const std::array<Button, kButtonCount> kButtons;

    KTModelerEditToolbar();
    ~KTModelerEditToolbar() override;

    bool Create(wxWindow* parent, long style, long extendedStyle, int id);

    // 0x7FFF by 38 horizontal, 38 by 0x7FFF vertical.
    wxSize CalcFixedLayout(bool stretch, bool horizontal) const;
    wxSize CalcDynamicLayout(int length, int mode) override;

    // The x of each button, then of the text button.
    static std::array<int, kButtonCount + 1> ButtonPositions();
    KTTransparentButton* GetButtonObject(int index) const { return m_buttons[size_t(index)].get(); }
    KTTextButton* GetTextButton() const { return m_text.get(); }
    bool ControlsCreated() const { return m_controlsCreated; }

private:
    void OnSize(wxSizeEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnUpdateButton(wxUpdateUIEvent& event);
    void PlaceButtons();
    int ButtonIndex(int windowId) const;

    std::array<std::unique_ptr<KTTransparentButton>, kButtonCount> m_buttons;
    std::unique_ptr<KTTextButton> m_text;
    bool m_controlsCreated = false;
    // The text button's width: the layout's 90 pixels, or more where its caption needs them.
    int m_textWidth = 90;
};
