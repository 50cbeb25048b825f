#pragma once
// CWebAssistantToolbar: the web assistant's tool bar: back, forward and home image buttons and a text
// button with a drop-down arrow, each sending its command to the bar's owner. Docked, the bar is one
// row of buttons when it is at least 90 pixels wide, else three rows.

#include "app/CAppControlBar.h"

class KTPictureBitmapButton;
class KTTextButton;

class CWebAssistantToolbar : public CAppControlBar {
public:
    // The buttons' commands and their places in the bar (x, y, width, height).
    static constexpr int kButtonIds[4] = {10877, 10878, 10924, 10879};
    static constexpr int kButtonRects[4][4] = {
        {4, 5, 30, 30}, {34, 5, 30, 30}, {64, 5, 30, 30}, {102, 5, 112, 30}};
    static constexpr unsigned kTextButtonCaptionId = 1801;

    CWebAssistantToolbar();
    ~CWebAssistantToolbar() override;

    bool Create(wxWindow* parent, long style, long extendedStyle, int id);
    // (32767, 38) lying, (38, 32767) standing.
    wxSize CalcFixedLayout(bool stretch, bool horizontal) const;
    wxSize CalcDynamicLayout(int length, int mode) override;

    KTPictureBitmapButton* GetImageButton(int i) const { return i >= 0 && i < 3 ? m_buttons[i] : nullptr; }
    KTTextButton* GetTextButton() const { return m_textButton; }
    bool IsCreated() const { return m_created != 0; }

protected:
    bool OnCreateBar() override;

private:
    // Moves the four buttons to their places.
    void PlaceButtons();

    KTPictureBitmapButton* m_buttons[3] = {};
    KTTextButton* m_textButton = nullptr;
    int m_created = 0;
};
