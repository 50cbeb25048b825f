#pragma once
// CImportShapes: the question of the outline import when a file has both filled shapes and stroked
// outlines (resource 1000): three radio buttons from 1004 (0 the fills, 1 the strokes, 2 both; 0 at
// first) beside the question icon (1003). Opening it sounds the question beep. The selection answers,
// however the dialog was closed.

#include <wx/dialog.h>

class CImportShapes : public wxDialog {
public:
    static constexpr int kTemplateId = 1000;
    static constexpr int kIconId = 1003;
    static constexpr int kFirstButtonId = 1004;
    static constexpr int kButtonCount = 3;

    explicit CImportShapes(wxWindow* parent);

    // False when the layout could not be loaded (the dialog is then empty).
    bool IsLoaded() const { return m_loaded; }
    int GetSelection() const { return m_selection; }
    // Shows the dialog modally; the selected button's value (0 when the layout is missing).
    int Ask();

    // Makes the outline import ask through this dialog, over the active top-level window.
    static void InstallChooser();

private:
    void OnRadio(wxCommandEvent& event);

    bool m_loaded = false;
    int m_selection = 0;
};
