#pragma once
// CMaterialSettingsPage: the surfaces of the edited object and the material of the selected one in a
// swatch. A material edited in the swatch (its dialog confirmed) or dropped on it is bound to the
// surface in one undo step; an edit asks first whether an animated object's material keys are to be
// kept (the swatch's copy then replaces the material in place).

#include "pages/C3DObjectPropertyPage.h"

#include <memory>

class CMaterialPreviewWindow;
class KTListBox;
class wxCommandEvent;

class CMaterialSettingsPage : public C3DObjectPropertyPage {
public:
    static constexpr int kTemplateId = 9501;
    static constexpr unsigned kUndoStringId = 6047;
    static constexpr unsigned kAnimatedQuestionId = 3081;
    enum : int {
        kSurfaceList = 101,
        kNameStatic = 113,
        kSwatch = 114,
        kSwatchPlaceholder = 115,
    };

    CMaterialSettingsPage();
    ~CMaterialSettingsPage() override;

    static bool SetObject(C3DObject* object);
    static bool ClearObject();
    static C3DObject* GetEditedObject() { return s_edited; }

    bool ClearControls() override;
    bool UpdateControls() override;
    // After a change of the object's surfaces: the list and the swatch again.
    void Refresh();
    void FillSurfaceList();
    bool ShowSurfaceMaterial();

    CMaterialPreviewWindow* GetSwatch() const { return m_swatch; }
    int GetSurfaceCount() const { return m_surfaceCount; }
    int GetSelectedSurface() const { return m_selected; }

protected:
    bool OnInitDialog() override;

private:
    void OnSurfaceSelected(wxCommandEvent& event);
    void OnNotify(wxCommandEvent& event);
    void ApplyEdited();
    void ApplyDropped();

    std::unique_ptr<KTListBox> m_list;
    CMaterialPreviewWindow* m_swatch = nullptr; // a child window of the page
    int m_surfaceCount = 0;
    int m_selected = 0;
    static inline C3DObject* s_edited = nullptr;
};
