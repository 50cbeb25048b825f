#pragma once
// KTAppModelerView: the document's view while the modeler edits (operating mode 3). It holds the one
// KTModeler, lays out its four viewport windows (ids 100-103) and the texture-mapper window (105) in
// its own plain window, owns the modeler's command table (menu, tool bar, accelerators and the
// viewports' context menus) with its enable, check and text rules, installs the callbacks through which
// the modeler reaches the user interface and saves the modeler's settings into the preferences.

#include <memory>

#include "app/CAppView.h"
#include "modeler/KTModeler.h"

class C3DObject;
class CSceneObject;
class KTModelerTextureMapperView;
class KTModelerViewportController;
class KTModelerViewportView;
class wxCommandEvent;
class wxEraseEvent;
class wxShowEvent;
class wxUpdateUIEvent;
class wxWindow;

class KTAppModelerView : public CAppView {
public:
    static constexpr int kFirstViewportId = 100;
    static constexpr int kMapperId = 105;
    // Where a window is parked while it shows nowhere.
    static constexpr int kParkedX = -5000;

    KTAppModelerView();
    ~KTAppModelerView() override;

    // --- The view in its frame: a plain window of its own.
    bool OnCreate(wxDocument* document, long flags) override;
    bool OnClose(bool deleteWindow) override;
    void OnUpdate(wxView* sender, wxObject* hint) override;
    wxWindow* GetCanvas() const override;

    // --- What the document reaches.
    virtual bool OnKeyPressed(int key, long flags = 0);
    virtual bool OnKeyReleased(int key, long flags = 0);
    virtual bool WasChanged() const { return m_modeler.WasChanged(); }
    virtual void StoreStateInObject() { m_modeler.StoreStateInObject(); }
    virtual void ResumeAfterStore() { m_modeler.ResumeAfterStore(); }
    virtual C3DObject* GetEditedRoot() const { return m_modeler.GetEditedRoot(); }
    virtual void Attach(CSceneObject* scene, C3DObject* object);
    virtual void FrameEditedObject();
    C3DObject* EndEdit() { return m_modeler.EndEdit(); }

    // --- Layout, viewports and cursor.
    void SetActiveViewport(KTModelerViewportController* controller);
    void SetLayout(int layout);
    void SetCursorId(int resourceId);
    int GetCursorResourceId() const { return m_cursorResourceId; }
    // Lays the panes out for the window's client size.
    void LayoutPanes();
    void LayoutPanes(int cx, int cy);
    // The mapper window's press: the active viewport becomes the one whose pane it holds.
    void ActivateMapperPane();
    int GetMapperPane() const { return m_mapperPane; }

    // --- Commands: as the menus send them; the update rules fill the event.
    bool RunCommand(int id);
    void UpdateCommand(wxUpdateUIEvent& event);

    KTModeler& GetModeler() { return m_modeler; }
    const KTModeler& GetModeler() const { return m_modeler; }
    KTModelerViewportView* GetViewportWindow(int i) const {
        return i >= 0 && i < 4 ? m_viewports[i] : nullptr;
    }
    KTModelerTextureMapperView* GetMapperWindow() const { return m_mapperWindow; }

private:
    void InstallCallbacks();
    void DestroyWindows();
    void OnMenu(wxCommandEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event);
    void OnErase(wxEraseEvent& event);
    void OnShow(wxShowEvent& event);
    void Park(wxWindow* window);
    void Place(wxWindow* window, int x, int y, int w, int h);
    void ToggleTextureEditMode();
    void Nudge(int arrowBit);
    void RefreshCaptions();
    CAppDoc* Document() const;

    static C3DObject* ProvideObject(void* user);
    static bool ConfirmConversion(void* user);
    static void CursorChanged(int id, void* user);
    static int ReportError(int kind, int code, void* user);
    static uint8_t* ViewOption(int index);

    KTModeler m_modeler;
    KTModelerViewportView* m_viewports[4] = {};
    KTModelerTextureMapperView* m_mapperWindow = nullptr;
    int m_mapperPane = -1;
    int m_cursorResourceId = 0;
    wxWindow* m_window = nullptr;
};
