#pragma once
// CAppDoc: one open scene. It owns the scene tree, the editor-mode record, the per-document settings
// (animation parameters, export settings, output size) and the document's undo and redo stacks; it is
// the one place through which views, pages, bars and workers reach the main frame's bars and its
// progress display. As a change listener it hears every notification of its scene and of the undo
// manager while it is the active document.
//
// Threads: the interface thread, except the progress operations and IsCancelled, which workers may call
// too (the texts and positions they set are posted to the progress window).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <wx/accel.h>
#include <wx/docview.h>

#include "export/CExportData.h"
#include "foundation/KTChangeObject.h"
#include "foundation/KTSimplePtrList.h"
#include "foundation/KTString.h"
#include "foundation/UndoManager.h"
#include "platform/Event.h"
#include "scene/CAnimationParameters.h"
#include "scene/CExtentObject.h"

class C3DObject;
class CAnimationToolbar;
class CAppView;
class CBezierObjectEditorView;
class CBezierPathEditorView;
class CAppPreviewView;
class CLightObject;
struct KTCloneArraySettings;
class CEditPropertyBar;
class CGalleryToolbar;
class CHierarchyToolbar;
class CLightingToolbar;
class CMainFrame;
class CMaterialList;
class CPreviewAnimationToolbar;
class CPreviewPropertyBar;
class CSceneObject;
class CTrackballToolbar;
class KTAppModelerView;
class KTArchive;
class KTException;
class KTFile;
class KTModelerPropertyBar;
class KTOperatingMode;
class KTXAML3DExportData;
class wxMenuBar;
class wxCommandEvent;
class wxDataFormat;
class wxDataObject;
class wxUpdateUIEvent;
namespace platform {
class CompoundFile;
}

class CAppDoc : public wxDocument, public KTChangeListener {
    wxDECLARE_DYNAMIC_CLASS(CAppDoc);

public:
    // Document flags.
    static constexpr uint32_t kFlagRelinkPick = 0x2;
    static constexpr uint32_t kFlagNoDrops = 0x4;
    static constexpr uint32_t kFlagLayoutChanged = 0x10;
    static constexpr uint32_t kFlagChanged = 0x80;
    static constexpr uint32_t kFlagFitView0 = 0x100;
    static constexpr uint32_t kFlagFitView1 = 0x200;
    static constexpr uint32_t kFlagModeSwitch = 0x400;
    static constexpr uint32_t kFlagScaleMode = 0x1000;
    static constexpr uint32_t kFlagDragRedrawsAll = 0x2000;
    static constexpr uint32_t kFlagRegionRender = 0x4000;
    static constexpr uint32_t kFlagBooleanPick = 0x8000;
    static constexpr uint32_t kFlagRenderOption = 0x10000;
    static constexpr uint32_t kFlagPlaying = 0x10000000;

    static constexpr uint32_t kFormatWord = 0x00060000;
    // The runtime class's schema (versionable, version 8): the version of the scene files written.
    static constexpr uint32_t kSchema = 0x80000008;
    // Editor modes.
    enum Mode : int {
        kModeSceneViews = 0,
        kModeExtrusionEditor = 1,
        kModeLatheEditor = 2,
        kModeModeler = 3,
        kModePreview = 4,
        kModeWebAssistant = 5,
    };
    static constexpr int kModeCount = 5; // modes with a menu and an accelerator table
    // Menus and accelerator tables of modes 0 to 4.
    static constexpr int kMenuIds[kModeCount] = {129, 228, 1009, 1010, 223};
    static constexpr int kAcceleratorIds[kModeCount] = {229, 228, 228, 489, 230};
    // Commands of the lighting tool bar (its id) that reach the document.
    static constexpr int kLightingToolbarId = 59436;
    static constexpr int kLightingDeselect = 1128;
    static constexpr int kLightingChanged = 1044;
    static constexpr int kLightingPicked = 1034;

    CAppDoc();
    ~CAppDoc() override;

    // Every member to its new-document value, from the application's preferences.
    void BuildScene();
    // The view layout (1 to 7) of a preferences layout index (0 to 6); 0 for any other index.
    static int LayoutFromPreference(int index);

    // --- Class library overrides.
    // The menu of the current mode (owned by the document); null for mode 5 and any other value.
    wxMenuBar* GetDefaultMenu() const;
    // The accelerator table of the current mode; null for other modes and while a hierarchy label is
    // being edited.
    const std::vector<wxAcceleratorEntry>* GetDefaultAccelerator() const;
    bool IsModified() const override;
    void Modify(bool modified) override;
    void SetModifiedFlag(bool modified) { Modify(modified); }
    // Asks to save a modified document (through the message box); false when the user cancels.
    bool OnSaveModified() override;
    bool SaveModified() { return OnSaveModified(); }
    bool OnNewDocument() override;

    // --- The scene file (CAppDocFile.cpp).
    // Storing writes version 8; loading reads versions 1 to 8, with or without the magic, and repairs
    // what older versions lack. A load failure has shown its message, empties the scene and raises
    // the exception again; a store failure of the archive shows its message and is raised again.
    virtual void SerializeScene(KTArchive& ar);
    // The compound form: the root's "Contents" stream read whole and loaded (nothing for an empty one).
    // A missing stream raises archive cause 8, a stream that cannot be read whole cause 3. The file's
    // name goes into the messages of a failed load.
    void LoadFromStorage(platform::CompoundFile& storage, const KTString& fileName = KTString());
    // False, with the user told, when the file cannot be read; the scene is then emptied.
    bool OnOpenDocument(const wxString& path) override;
    // Writes through a temporary file beside the target (the file a symbolic link names); false, with
    // the target as it was, the document modified and the user told, when anything fails.
    bool OnSaveDocument(const wxString& path) override;
    // The file the document was opened from or last saved to; empty for one that has none.
    KTString GetPathName() const;
    // Save and Save As both reach DoSave.
    bool Save() override;
    bool SaveAs() override;
    // With a null path the name is asked for (Save As when replacing, Save Copy As otherwise); a
    // replacing save that succeeds takes the path, its title and a recent-file entry.
    virtual bool DoSave(const char* path, bool replace);
    bool OnCloseDocument() override;
    // A box naming the file and the cause: the exception's when there is one, else the default prompt.
    void ReportSaveLoadException(const char* path, KTException* exception, bool saving,
                                 unsigned defaultPrompt);
    // The display title stored by the last save, used in the saving progress text.
    void SetFileTitle(const KTString& title) { m_fileTitle = title; }

    // --- Modified and changed state.
    // Ignored while the main frame holds a document for a long operation.
    void SetModified(bool modified, bool changed);
    void SetChanged() { m_flags |= kFlagChanged; }
    bool IsAnimateMode() const;
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    void SetFlagBits(uint32_t bits) { m_flags |= bits; }
    void ClearFlagBits(uint32_t bits) { m_flags &= ~bits; }
    int GetFirstInsertionFlag() const { return m_firstInsertion; }
    void SetFirstInsertionFlag(int flag) { m_firstInsertion = flag; }
    bool IsPlaying() const { return (m_flags & kFlagPlaying) != 0; }
    void SetPlaying(bool playing);

    // --- Members.
    CSceneObject* GetScene() const { return m_scene; }
    KTOperatingMode* GetOperatingMode() const { return m_mode; }
    int GetMode() const;
    CAnimationParameters& GetAnimationParameters() { return m_animation; }
    const CExtentObject& GetExtent() const { return m_extent; }
    // The output size itself, for a change of its units (no step, no modified mark).
    CExtentObject& GetExtent() { return m_extent; }
    KTUndoRecordList& GetUndoStack() { return m_undo; }
    KTUndoRecordList& GetRedoStack() { return m_redo; }
    int32_t* GetUndoStepCounter() { return &m_undoStepCounter; }
    KTSimplePtrList& GetListenerList() { return m_listeners; }
    platform::Event* GetCancelEvent() { return &m_cancelEvent; }
    CMainFrame* GetMainFrameWindow() const { return m_mainFrame; }
    wxWindow* GetMainFrame() const;
    C3DObject* GetSelectedObject() const { return m_selected; }
    void SetSelectedObject(C3DObject* object) { m_selected = object; }
    C3DObject* GetModelerObject() const { return m_modelerObject; }
    CAppView* GetRenderingView() const { return m_renderingView; }
    void SetRenderingView(CAppView* view) { m_renderingView = view; }
    CAppView* GetActiveSceneView() const { return m_activeSceneView; }
    double GetNudgeStep() const { return m_nudgeStep; }
    void SetNudgeStep(double value) { m_nudgeStep = value; }
    double GetOpeningTime() const { return m_openingTime; }
    int GetViewLayout() const { return m_viewLayout; }
    void SetViewLayout(int layout) { m_viewLayout = layout; }
    int GetMaximizedView() const { return m_maximizedView; }
    uint32_t GetViewOptions() const { return m_viewOptions; }
    uint32_t GetFormatWord() const { return m_formatWord; }
    uint32_t GetTrackballDragState() const { return m_trackballDrag; }
    void SetTrackballDragState(uint32_t state) { m_trackballDrag = state; }
    const KTString& GetFileTitle() const { return m_fileTitle; }

    // --- Views and editor views.
    // The view at index i of the view list; null past its end.
    CAppView* GetView(int i) const;
    // The camera of view i (0 to 3); null for larger i or a missing view.
    C3DObject* GetViewCamera(int i) const;
    CBezierObjectEditorView* FindObjectEditorView() const;
    CBezierPathEditorView* FindPathEditorView() const;
    KTAppModelerView* FindModelerView() const;
    CAppPreviewView* FindPreviewView() const;
    // The camera a view of the first four takes: the scene's camera of the view's index, else the view's
    // standard camera. Null for any other view.
    C3DObject* ChooseViewCamera(CAppView* view);
    bool IsRendering() const;
    bool CancelRendering();
    void CommitModelerEdit();
    double GetTime() const { return m_time; }
    double GetAnimationEndTime() const;
    void ScaleKeyTimes(double factor);
    virtual bool OnKeyPressed(int key, long flags);
    virtual bool OnKeyReleased(int key, long flags);
    void SetViewsZoom(int fit, double factor);
    // Maximises view i of the four when none is, else restores the maximised one; the frame lays out
    // again.
    void ToggleMaximizedView(int i);
    // Reads a 3DS file into the scene; true.
    virtual bool Import3DS(const KTString& path);
    // The output size in pixels at the screen's resolution (72 without a main frame).
    void GetScreenPixelSize(int& width, int& height) const;

    // --- Settings.
    void SetExtent(const CExtentObject& extent);
    void SetExportData(const CExportData* settings);
    // The export settings with their defaults filled in: the remembered export folder, the title up to
    // its last '.', vector type 5 for a negative one.
    CExportData& GetExportData();
    void OnPreviewSettingsChanged();

    // --- Refreshes.
    void OnSceneEdited();
    void RedrawAllViews();
    void RefreshSelectionBars(int redraw, int editBarOption, int hierarchyOption);
    void UpdateTimeLine();
    void RefreshAfterTransformEdit();
    void RefreshEditBar();
    void RefreshLightingAndTrackball();
    void RefreshHierarchy();
    void SyncHierarchySelection();
    // Commands of the lighting tool bar.
    void OnLightingToolbarCommand(int code);

    // --- Bars (null without a main frame or while the bar does not exist).
    CAnimationToolbar* GetAnimationToolbar() const;
    CEditPropertyBar* GetEditPropertyBar() const;
    CGalleryToolbar* GetGalleryToolbar() const;
    CLightingToolbar* GetLightingToolbar() const;
    KTModelerPropertyBar* GetModelerPropertyBar() const;
    CTrackballToolbar* GetTrackballToolbar() const;
    CPreviewAnimationToolbar* GetPreviewAnimationToolbar() const;
    CPreviewPropertyBar* GetPreviewPropertyBar() const;
    CHierarchyToolbar* GetHierarchyToolbar() const;

    // --- Activation.
    // Lets go of the undo manager, the global listener list and every bar, when they are this document's.
    void DisconnectFromBars();
    // Points the undo manager and every bar at this document.
    void BindToUndoManager();
    void SetActive(bool active);
    int EnterWebAssistantMode();
    // The mode switches: each enters its mode with the object to edit, recording the mode change, and
    // returns the menu of the mode (owned by the document).
    virtual wxMenuBar* SwitchToSceneViews(C3DObject* object);
    virtual wxMenuBar* SwitchToExtrusionEditor(C3DObject* object);
    virtual wxMenuBar* SwitchToLatheEditor(C3DObject* object);
    virtual wxMenuBar* SwitchToModeler(C3DObject* object);
    virtual wxMenuBar* SwitchToPreview();

    // --- Progress (each returns 1, or 0 without a main frame).
    int ShowProgress(int withCancel, int* cancelFlag, platform::Event* cancelEvent);
    int HideProgress();
    int SetProgressRange(int low, int high);
    int SetProgressPos(int position);
    int SetProgressText(const char* text);
    int SetProgressSubText(const char* text);
    int SetProgressTextById(unsigned id);
    int SetProgressSubTextById(unsigned id);
    bool IsProgressVisible() const;
    // True when the cancel event is signalled.
    bool IsCancelled() const;

    // --- Imports, object files and paste (CAppDocImport.cpp).
    // False when the file added nothing or the user said no; what a failed 3DS or CAD import built stays.
    bool ImportCAD(const KTString& path);
    bool ImportEPS(const KTString& path);
    // Inserts an object read from a file or the clipboard into parent (the scene for null) in one undo
    // step, its materials relinked through the list, scaled to the scene when asked. A light that the
    // scene cannot take beeps and is not inserted. False when nothing was inserted.
    bool InsertLoadedObject(C3DObject* object, CMaterialList* materials, unsigned undoId, C3DObject* parent,
                            bool scale, bool name);
    // The object format's block of the data object inserted; a damaged block beeps and inserts nothing.
    bool PasteFromDataObject(const wxDataObject& data);
    bool PasteObjectBlock(const uint8_t* block, size_t size);
    // The factor an inserted object of that size is scaled by.
    double InsertionScale(C3DObject* object);

    // --- Scene exports (CAppDocExport.cpp).
    // The texture-baking settings of an export: on/off, the alpha byte, texture size and baker level.
    struct BakeOptions {
        uint8_t bake = 0;
        uint8_t alpha = 0;
        int32_t size = 512;
        int32_t level = 3;
    };
    // Writes the scene (null object) or the object as a 3DS file; the error text (empty on success), the
    // warnings through warnings.
    KTString Export3DS(const KTString& path, KTString& warnings, C3DObject* object, const BakeOptions* options);
    // The scene's XAML as Copy scene as XAML puts it on the clipboard; empty when it cannot be written.
    std::string SceneXamlText();
    // The name the XAML export's file prompt starts with: the other target's extension is dropped.
    static std::string InitialXamlName(const CExportData& settings, int target);
    // The FreeSpin3D parameter file's text for the geometry file.
    std::string SpinParameterText(const std::string& geometryPath, C3DObject* object) const;


    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

    // --- Edit and view commands and the operations they share (CAppDocEdit.cpp).
    // Inserts the object under the parent (after the node, or at the tail) as one undo step, and
    // prepares it; the position it took (null without a parent).
    KTPosition AddObjectToScene(C3DObject* object, C3DObject* parent, KTPosition node);
    // The same, placed before the child (appended when it is not the parent's).
    KTPosition AddObjectToSceneBefore(C3DObject* object, C3DObject* parent, C3DObject* before);
    // The preparation both give an added object: name, mesh, mode, centring, bounds, focus, modified.
    void PrepareAddedObject(C3DObject* object);
    void AfterObjectInserted(C3DObject* object);
    // Views 0 and 1 forget their drag reference point (after an insertion).
    void ClearViewDragReferences();
    void DeleteSelection(bool withUndo, bool withRefresh);
    // The selection goes into a new group in its place, keeping its world placement.
    void WrapSelectionInGroup();
    // 1 when the object is a light and became the selection; else 0.
    int SelectLight(C3DObject* object);
    bool SelectionHasOnlyOutlineChildren() const;
    bool IsSelectedDirectionalLight() const;
    // Whether the hierarchy may put the object under the target.
    bool CanLinkObjects(C3DObject* object, C3DObject* target) const;
    void ToggleMaximizedView(CAppView* view);
    void OnResetViews();
    // Copies the selection onto the clipboard under the object format; false when it did not get there.
    bool OnEditCopy();
    // Save As keeps the output file name the user had set unless a new name was saved.
    void OnFileSaveAsCommand();

    // --- New objects, clones and arrays (CAppDocInsert.cpp).
    // Adds a newly made object to the scene (centred at the origin when asked) in one undo step and
    // selects it; false, with the user told and the object freed, when the scene refuses it.
    bool InsertNewObject(C3DObject* object, bool centre);
    // A clone of the selection beside it (the selection, when it is a plain object, is then shown by the
    // clone only); the settings, owned by the clone from then on, become its array settings. Null
    // without a selection or when no clone could be made.
    C3DObject* DuplicateAsClone(KTCloneArraySettings* settings, bool select);
    // Turns the selected clone with array settings into a group of clones on its grid; false, with a
    // beep, for counts outside 0 to 1000 or a grid of more than 100 000 clones.
    bool BuildArray();

    // --- The selection, conversions, time and zoom (CAppDocSelection.cpp).
    // Makes the object (or none) the selection; 1 when every view is to be updated, 0 when only the
    // caller's window needs repainting.
    int SelectObject(C3DObject* object, int refreshMode = 1, int refresh = 1);
    int ClearSelection(int refresh);
    // The Shift-click: adds the object to the selection's group or takes it out.
    int ToggleInSelection(C3DObject* object);
    // Sets the current time; without force an equal time changes nothing.
    void SetTime(double seconds, bool force = false);
    void EndPlaybackRefresh();
    // A temporary group: a plain object, neither a permanent group nor a real object.
    static bool IsTemporaryGroup(const C3DObject* object);
    // Object flags: the selection marks of a real object and of a group.
    static constexpr uint32_t kRealSelectionMark = 0x2;
    static constexpr uint32_t kGroupSelectionMark = 0x4;
    // Whether entering the modeler made a temporary group permanent.
    bool IsMadePermanent() const { return m_madePermanent != 0; }

private:
    // The object, clone, selection, conversion, zoom and light commands.
    void BindObjectCommands();
    void OnCreateCommand(wxCommandEvent& event);
    void OnUpdateCreateCommand(wxUpdateUIEvent& event);
    void OnAxisLight(wxCommandEvent& event);
    void OnAboveCentreLight(wxCommandEvent& event);
    void OnSystemLight(wxCommandEvent& event);
    void LightRefresh();
    void SelectPlacedLight(CLightObject* light);
    void OnSelectAll(wxCommandEvent& event);
    void OnBoolean(wxCommandEvent& event);
    void OnCombineOutlines(wxCommandEvent& event);
    void OnSplitOutlines(wxCommandEvent& event);
    void OnTextToExtrusion(wxCommandEvent& event);
    void OnTextToCharacters(wxCommandEvent& event);
    void OnRemoveAnimation(wxCommandEvent& event);
    void OnZoomCommand(wxCommandEvent& event);
    void OnZoomDialog(wxCommandEvent& event);
    // Mode switches (CAppDocModes.cpp).
    void LeaveExtrusionEditor();
    void LeaveLatheEditor();
    void LeaveModeler();
    void EnterExtrusionEditor();
    void EnterLatheEditor();
    void EnterModeler();
    void ShowModeViews(int mode);
    void HideSceneViews();
    // The editor view of a mode (null for the scene views and the web assistant pane).
    CAppView* ModeView(int mode) const;
    uint8_t m_madePermanent = 0;

    void LoadModeResources();
    // Enters the mode with the object and answers its menu.
    wxMenuBar* SwitchToMode(int mode, C3DObject* object);
    void FreeModeResources();
    // The view of the first four that the key-frame lists come from when nothing is selected.
    C3DObject* KeyFrameCamera() const;
    void HandOverKeyFrames(C3DObject* source, bool isCamera);
    void LayoutChildFrame();
    // The edit and view commands of the menus and bars, with their update handlers (CAppDocEdit.cpp).
    void BindEditCommands();
    void OnEditCommand(wxCommandEvent& event);
    void OnUpdateEditCommand(wxUpdateUIEvent& event);
    void UndoOrRedo(bool redo);
    void SetViewLayoutCommand(int layout);
    void NewCamera(bool framed);
    void ToggleAnimateMode();
    void ToggleMarkMode();
    void ClearUndoHistory();
    // Saves the selection's placement edits: 9226, 9235, 9828, 9237.
    void EditSelectionPlacement(int id);
    // Save, Save As and Close of the File menu, with their update handlers.
    void BindFileCommands();
    void OnFileSave(wxCommandEvent& event);
    void OnFileSaveAs(wxCommandEvent& event);
    void OnFileClose(wxCommandEvent& event);
    void OnUpdateFileCommand(wxUpdateUIEvent& event);
    // Import, object file, paste and export commands.
    void BindImportExportCommands();
    void BindExportCommands();
    void OnImport(wxCommandEvent& event);
    void OnSaveObject(wxCommandEvent& event);
    void OnSaveSceneSet(wxCommandEvent& event);
    void OnUpdateSaveObject(wxUpdateUIEvent& event);
    void OnEditPaste(wxCommandEvent& event);
    bool SaveObjectRecord(C3DObject* object, const char* extension, const char* filter);
    void ResetViews();
    // After an import: marks the document and frames every view when the scene was empty, else redraws.
    void ShowInsertedInViews(bool sceneWasEmpty);
    void OnExport3DS(wxCommandEvent& event);
    void OnExportFreeSpin3D(wxCommandEvent& event);
    // A selection command without a selection says so: true.
    bool NeedsSelection(int command) const;
    std::string InitialExportName() const;
    bool PromptExportPath(const std::string& initialName, unsigned filterId, const std::string& extension,
                          std::string& path);
    bool WriteSpinParameters(const std::string& geometryPath, C3DObject* object);
    void OnCopySceneAsXaml(wxCommandEvent& event);
    void OnExportPapervision3D(wxCommandEvent& event);
    void OnExportXaml(wxCommandEvent& event);
    // The baking question and, on Yes, the bake dialog; false when the dialog was cancelled.
    bool AskBakeOptions(BakeOptions& options);
    // The first of the four views with view flag 0x100, else view 0.
    CAppView* XamlView() const;
    void FillXamlOptions(KTXAML3DExportData& data, const CExportData& settings, int target,
                         const KTString& projectName);
    // The scene file's two directions and its steps (CAppDocFile.cpp).
    void StoreScene(KTArchive& ar);
    void LoadScene(KTArchive& ar);
    void ReadSceneLayout(KTArchive& ar, uint32_t version);
    void ShowLoadFailure(KTException* exception, const KTString& fileName);
    // The view-state record of view i (0 to 3) in a file of that version: the one place the file
    // reaches the views' states. A view that does not exist writes and reads nothing, but for the
    // records of versions 1 to 4, which precede the scene: those are read and dropped.
    void SerializeViewState(int index, KTArchive& ar, uint32_t fileVersion);
    // Versions 1 to 4: each view builds its state from the old layout and the camera name it had, and
    // takes view 0's zoom (fit flag and factor as read from the file).
    void ConvertOldViewStates(uint32_t version, const KTString names[4], int fit, double zoom);
    void RefreshViewCameraButtons();
    // The edit bar and the time line, while this is the current document.
    void RefreshBarsWhileLoading();
    // Gives unnamed objects their default names and makes names unique; true when one changed.
    bool MakeObjectNamesUnique();
    void RenderMissingPreviews();
    // After a compound load: animated cameras hand their animation to new copies.
    void ConvertCompoundCameras();
    // The scene through an archive over the open file, which is then closed (or, on failure, aborted
    // with the user told); true when all of it was written or read.
    bool SerializeFile(KTFile& file, const KTString& path, bool saving);
    // Opens the storage and loads it; raises what failed.
    void OpenStorage(const KTString& path);

    CSceneObject* m_scene = nullptr;
    KTOperatingMode* m_mode = nullptr;
    CAnimationParameters m_animation;
    CExportData m_exportData;
    CExtentObject m_extent;
    KTUndoRecordList m_undo{1024};
    KTUndoRecordList m_redo{1024};
    KTSimplePtrList m_listeners{16};
    wxMenuBar* m_menus[kModeCount] = {};
    std::vector<wxAcceleratorEntry> m_accelerators[kModeCount];
    platform::Event m_cancelEvent{true, false};
    CMainFrame* m_mainFrame = nullptr;
    C3DObject* m_selected = nullptr;
    C3DObject* m_modelerObject = nullptr;
    CAppView* m_renderingView = nullptr;
    CAppView* m_activeSceneView = nullptr;
    uint32_t m_flags = 0;
    double m_nudgeStep = 0.0;
    double m_openingTime = 0.0;
    double m_time = 0.0;
    uint32_t m_viewOptions = 0;
    uint32_t m_formatWord = kFormatWord;
    int m_firstInsertion = 1;
    int m_viewLayout = 0;
    int m_maximizedView = -1;
    uint32_t m_trackballDrag = 0;
    int32_t m_undoStepCounter = 0;
    KTString m_fileTitle;
    // The failure being raised has shown its message already.
    bool m_failureShown = false;
    bool m_closing = false;
};

// Progress callbacks for filters and importers, the document as their first argument. A non-zero result
// asks the caller to stop.
int DocProgressCallback(void* document, int position);
int DocProgressTextCallback(void* document, const char* text);
int DocProgressSubTextCallback(void* document, const char* text);
int DocCancelCallback(void* document);

// The clipboard format of one scene object with the scene's materials.
const wxDataFormat& ObjectClipboardFormat();
