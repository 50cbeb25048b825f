// The document's imports (3DS, CAD drawings and models, EPS and Illustrator outlines), its object and
// scene-set files and the paste of an object from the clipboard.
#include "app/CAppDoc.h"

#include "app/AppClipboard.h"
#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "app/CAppView.h"
#include "app/CFileImport.h"
#include "app/Prompts.h"
#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"
#include "foundation/UndoManager.h"
#include "geometry/KTExtrusionBuilder.h"
#include "import/C3DFilter.h"
#include "import/C3DSFilter.h"
#include "import/KTEPSFilter.h"
#include "platform/MessageBox.h"
#include "scene/C3DObject.h"
#include "scene/CLightObject.h"
#include "scene/CMaterialList.h"
#include "scene/CSceneObject.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/utils.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// These ids pick texts out of the string resources: Text() loads most of them, the step ids go to
// BeginUndoStepById and kNamingId goes to SetProgressTextById. A changed number has to change in
// the string resources too.
constexpr unsigned kAppTitleId = 0xE000;
constexpr unsigned kImportFilterId = 162;
constexpr unsigned kImportExtensionId = 464;
constexpr unsigned kEpsNothingId = 507;
constexpr unsigned kNotEnoughMemoryId = 0xF10E;
constexpr unsigned kCadNothingId = 513;
constexpr unsigned kCadNotConvertedId = 519;
constexpr unsigned kEpsManyId = 514;
constexpr unsigned kEpsTriangulationId = 515;
constexpr unsigned kNamingId = 1780;
constexpr unsigned kPasteStepId = 6066;
constexpr unsigned kEpsStepId = 6140;
constexpr unsigned k3DSStepId = 181;
constexpr unsigned kCadStepId = 6141;
constexpr unsigned kWriteFailedId = 61698;
// An outline import with more child objects than this is confirmed by the user before it goes into
// the scene: 300 children pass without a question, 301 bring it up.
constexpr int kEpsQuestionCount = 300;
constexpr char kMemoryProblemText[] =
    "Memory problem encountered, check to see if there is enough available memory.\n";
// Upper bound for a clipboard block, 1,073,741,824 bytes. PasteFromDataObject tests it before it
// allocates, so that a senseless size ends the paste instead of asking for that much memory.
constexpr size_t kObjectBlockLimit = size_t(1) << 30;

KTString Text(unsigned id) {
    KTString text;
    text.LoadString(id);
    return text;
}

// The title is a temporary string. It lives until the whole call expression ends, so the pointer
// handed to the box stays valid while the box is open.
int Box(const KTString& text, unsigned style) {
    return platform::ShowMessageBox(text.GetString(), Text(kAppTitleId).GetString(), style);
}

// Returns the extension without its dot and in lower case, so that callers can compare with plain
// literals: "/work/Model.3DS" gives "3ds". The result is empty when the name has no dot or ends in
// one.
std::string LowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot in front of the last slash belongs to a folder name: "/work.old/model" has no
    // extension, although a dot is found.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string extension = path.substr(dot + 1);
    // The cast matters: std::tolower is undefined for negative values, and the bytes of a UTF-8
    // name can be negative as plain char.
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Gives the path up to its last slash, without the slash. A bare file name gives an empty string,
// which WriteFailureReason turns into the current folder.
KTString FolderOfPath(const KTString& path) {
    const std::string text = path.GetString();
    const size_t slash = text.find_last_of('/');
    return slash == std::string::npos ? KTString() : KTString(text.substr(0, slash).c_str());
}

// Has to run before filter.Import, because the progress, status and cancel calls go out during the
// import. The filter keeps a plain pointer to the document, so it must not outlive it; the import
// methods keep their filter on the stack for that reason.
void FillCallbacks(CExternalFilter& filter, CAppDoc* document) {
    filter.m_userData = document;
    filter.m_progressCallback = DocProgressCallback;
    filter.m_statusCallback = DocProgressTextCallback;
    filter.m_detailCallback = DocProgressSubTextCallback;
    filter.m_cancelCallback = DocCancelCallback;
}

// Switches the triangulation failure boxes off while it lives.
class TriangulationBoxesOff {
public:
    // The count starts again at zero here, so that the number ImportEPS reads after the import
    // covers this one file and no earlier extrusion.
    TriangulationBoxesOff() {
        KTExtrusionBuilder::ResetTriangulationFailureCount();
        KTExtrusionBuilder::SetShowTriangulationErrors(false);
    }
    // Runs on each way out of ImportEPS, early returns included. It sets the boxes to on, not to
    // the state found at the start, so two of these objects must not be nested: the inner one
    // would switch the boxes on while the outer one still lives.
    ~TriangulationBoxesOff() { KTExtrusionBuilder::SetShowTriangulationErrors(true); }
    TriangulationBoxesOff(const TriangulationBoxesOff&) = delete;
    TriangulationBoxesOff& operator=(const TriangulationBoxesOff&) = delete;
};

// Why a file in the folder cannot be written, in the system's words.
std::string WriteFailureReason(const KTString& path) {
    // Works out the reason after the write has failed, by testing the likely causes in turn: the
    // folder is missing, it is no folder, it cannot be written, or the file exists and is write
    // protected. The first test that fails supplies the text.
    KTString folder = FolderOfPath(path);
    if (folder.IsEmpty())
        folder = ".";
    // stat comes first because its errno tells why the folder cannot be reached. The mode looked
    // at below is filled in only when the call succeeds.
    struct stat status {};
    if (::stat(folder.GetString(), &status) != 0)
        return std::strerror(errno);
    if (!S_ISDIR(status.st_mode))
        return std::strerror(ENOTDIR);
    if (::access(folder.GetString(), W_OK) != 0)
        return std::strerror(errno);
    // A file that does not exist yet is no obstacle, so the write test counts only once the first
    // call has found the file. errno then comes from the second call.
    if (::access(path.GetString(), F_OK) == 0 && ::access(path.GetString(), W_OK) != 0)
        return std::strerror(errno);
    // None of the tests explains the failure, as with a full disk. The message is then shown with
    // an empty reason.
    return std::string();
}

// Empties the list from the head. PasteObjectBlock calls it on both its refused and its normal way
// out, in the latter case after InsertLoadedObject, which still needs the entries to relink the
// materials by id.
void FreeMaterialEntries(CMaterialList& materials) {
    CNamedObjectList& list = materials.GetList();
    while (!list.IsEmpty())
        list.RemoveHead();
}

} // namespace

const wxDataFormat& ObjectClipboardFormat() {
    return GetClipboardFormat(kFormatObject);
}

// Only saving an object has an update handler here, as it needs a selection. The other handlers
// check for themselves whether they can run and return quietly if not.
void CAppDoc::BindImportExportCommands() {
    Bind(wxEVT_MENU, &CAppDoc::OnImport, this, cmd::kImport);
    Bind(wxEVT_MENU, &CAppDoc::OnSaveObject, this, cmd::kSaveObject);
    Bind(wxEVT_MENU, &CAppDoc::OnSaveSceneSet, this, cmd::kSaveSceneSet);
    Bind(wxEVT_MENU, &CAppDoc::OnEditPaste, this, cmd::kEditPaste);
    Bind(wxEVT_UPDATE_UI, &CAppDoc::OnUpdateSaveObject, this, cmd::kSaveObject);
    BindExportCommands();
}

// --- Import (9922).

void CAppDoc::OnImport(wxCommandEvent&) {
    CFileImport prompt(true, Text(kImportExtensionId).GetString(), nullptr, kOfnFileMustExist | kOfnHideReadOnly,
                       Text(kImportFilterId).GetString(), GetMainFrame());
    if (prompt.DoModal() != wxID_OK)
        return;
    wxBusyCursor wait;
    const KTString path = prompt.GetPathName();
    // The folder is remembered before the import starts, so it is kept even when the file turns
    // out to be unusable.
    g_ImportFolder = FolderOfPath(path);
    // The extension alone picks the importer; the content is not looked at here. Whatever is
    // neither 3ds, prj, eps nor ai goes to ImportCAD, a file without an extension included.
    const std::string extension = LowerExtension(path.GetString());
    if (extension == "3ds" || extension == "prj")
        Import3DS(path);
    else if (extension == "eps" || extension == "ai")
        ImportEPS(path);
    else
        ImportCAD(path);
}

// Returns true when the filter reports no toolkit error. Running out of memory returns false but
// keeps the objects built up to then, so a false result does not mean that the scene is unchanged.
bool CAppDoc::Import3DS(const KTString& path) {
    if (m_scene == nullptr)
        return false;
    C3DSFilter filter;
    // Into a shown document the import is an edit: one step on this document's stack. A document that is
    // made from the file (no views yet) starts with it and records nothing.
    const bool shown = GetView(0) != nullptr;
    // The step may be opened only when the undo manager currently works on this document's own
    // stack; otherwise the import would be recorded in a stack that belongs to something else.
    const bool recording = shown && UndoManager::GetUndoStack() == &m_undo;
    // Taken before the import, since the child count no longer tells afterwards whether the scene
    // was empty. ShowInsertedInViews needs it to choose between framing and redrawing.
    const bool wasEmpty = m_scene->GetChildCount() == 0;
    ShowProgress(0, nullptr, nullptr);
    SetProgressRange(0, 100);
    SetProgressPos(0);
    bool failed = false;
    {
        wxBusyCursor wait;
        // The suppressor is created only when nothing is to be recorded. It lives to the end of
        // this block, so it also covers the ClearSelection and UpdateBounds calls after the
        // import.
        std::optional<KTUndoSuppressor> quiet;
        if (recording)
            BeginUndoStepById(k3DSStepId);
        else
            quiet.emplace();
        // Compared after the import: the old selection is dissolved inside the step only if the
        // filter really changed the number of children.
        const int before = m_scene->GetChildCount();
        filter.m_scene = m_scene;
        filter.m_animationParameters = &m_animation;
        filter.m_extent = &m_extent;
        FillCallbacks(filter, this);
        try {
            // The path goes to the filter only after scene, animation data, extent and callbacks
            // are set, as the filter works on them directly.
            filter.Import(path.GetString(), this);
        } catch (KTMemoryException* e) {
            // The exception object is freed by its own Delete. The failure is only noted here, so
            // that the step is closed and the progress display hidden before the message box
            // appears.
            e->Delete();
            failed = true;
        }
        // A temporary group dissolves in the import's step.
        if (m_scene->GetChildCount() != before)
            ClearSelection(0);
        m_scene->UpdateBounds();
        if (recording)
            UndoManager::EndStep();
    }
    HideProgress();
    ClearSelection(true);
    // With views present they are brought up to date at once. Without views only flags are set: an
    // imported camera leaves kFlagFitView1 alone, no camera sets both fit flags.
    if (shown) {
        ShowInsertedInViews(wasEmpty);
    } else {
        // The views frame the scene when the document is initialised.
        m_flags |= (filter.m_resultFlags & C3DSFilter::kCameraImported) ? kFlagFitView1
                                                                        : (kFlagFitView0 | kFlagFitView1);
    }
    if (failed) {
        // What was built so far stays.
        Box(KTString(kMemoryProblemText) + filter.GetErrorText(true),
            platform::kMessageOk | platform::kMessageIconError);
        return false;
    }
    return filter.m_toolkitError == 0;
}

// Called by the 3DS and EPS imports once their objects are in the scene. The argument says whether
// the scene was empty before, which the caller has to find out, as it can no longer be seen here.
void CAppDoc::ShowInsertedInViews(bool sceneWasEmpty) {
    if (m_scene == nullptr)
        return;
    SetModified(true, true);
    // The first insertion into an empty scene frames every view.
    if ((sceneWasEmpty || m_firstInsertion != 0) && m_scene->GetChildCount() > 0) {
        // The flag is raised while OnResetViews runs and lowered right after it, so that the next
        // insertion does not frame the views again.
        m_firstInsertion = 1;
        OnResetViews();
        m_firstInsertion = 0;
        RefreshLightingAndTrackball();
    } else {
        RedrawAllViews();
    }
}

// Success is measured by the scene: if the number of children is the same as before, the import
// counts as having found nothing. Objects added before memory ran out are therefore kept and
// reported as a success.
bool CAppDoc::ImportCAD(const KTString& path) {
    if (m_scene == nullptr)
        return false;
    C3DFilter filter;
    const int before = m_scene->GetChildCount();
    ShowProgress(0, nullptr, nullptr);
    SetProgressRange(0, 100);
    SetProgressPos(0);
    {
        wxBusyCursor wait;
        // The meshes the filter adds are one step.
        BeginUndoStepById(kCadStepId);
        filter.m_scene = m_scene;
        filter.m_view = GetViewCamera(0);
        filter.m_extent = &m_extent;
        filter.m_documentData = &m_animation;
        FillCallbacks(filter, this);
        try {
            filter.Import(path.GetString(), this);
        } catch (KTMemoryException* e) {
            // Nothing is noted about the failure here. If no object was added before it, the
            // unchanged child count below leads to the message that nothing was imported.
            e->Delete();
        }
        // A temporary group dissolves in the import's step.
        if (m_scene->GetChildCount() != before)
            ClearSelection(0);
        m_scene->UpdateBounds();
        UndoManager::EndStep();
    }
    HideProgress();
    // The message pane says what the drawing held that the import left aside.
    if (!filter.m_importNotes.empty())
        if (CMainFrame* frame = GetMainFrameWindow()) {
            // The loaded text is used as a format string, with the notes as its only argument, so
            // a translation has to keep one matching string placeholder.
            const wxString format = wxString::FromUTF8(Text(kCadNotConvertedId).GetString());
            frame->SetStatusText(wxString::Format(format, wxString::FromUTF8(filter.m_importNotes)), 0);
        }
    if (m_scene->GetChildCount() == before) {
        Box(Text(kCadNothingId), platform::kMessageOk | platform::kMessageIconInformation);
        return false;
    }
    ClearSelection(true);
    SetModified(true, true);
    // before == 0 means that these are the first objects of the scene. A scene that already had
    // content keeps its views as they are and is only redrawn.
    if (before == 0 || m_firstInsertion != 0) {
        m_firstInsertion = 0;
        for (int i = 0; i < 4; ++i) {
            // When bit 0 of the result flags is set, only the view with index 1 is framed and the
            // views 0, 2 and 3 keep what they show. With the bit clear, each existing view is
            // framed.
            if ((filter.m_resultFlags & 1) != 0 && i != 1)
                continue;
            if (CAppView* view = GetView(i))
                view->FrameScene(0, 1);
        }
        RefreshLightingAndTrackball();
    }
    RedrawAllViews();
    return true;
}

// The filter builds one group outside the scene. Until AddChild that group can be dropped by a
// single Release, so the questions and the first cancel test come before the undo step is opened.
bool CAppDoc::ImportEPS(const KTString& path) {
    if (m_scene == nullptr)
        return false;
    KTEPSFilter filter;
    // The event is reset before the progress display gets it, so that a cancel left from an
    // earlier run does not end this one at once.
    m_cancelEvent.Reset();
    ShowProgress(1, nullptr, &m_cancelEvent);
    SetProgressRange(0, 100);
    SetProgressPos(0);
    TriangulationBoxesOff boxesOff;
    C3DObject* group = nullptr;
    bool outOfMemory = false;
    {
        wxBusyCursor wait;
        CKalvo3DApp* app = GetKalvoApp();
        if (app != nullptr) {
            const CUserPreferences& prefs = app->GetPreferences();
            // Depth and bevel come from the user's preferences. Without an application object the
            // filter keeps its own initial values.
            filter.m_depthScale = prefs.extrusionDepth;
            filter.m_bevelStyle = uint32_t(prefs.bevelStyle);
            filter.m_bevelDepth = prefs.bevelDepth;
        }
        filter.m_scene = m_scene;
        filter.m_illustrator = LowerExtension(path.GetString()) == "ai";
        FillCallbacks(filter, this);
        try {
            // Import hands over a reference together with the group. Each way out below has to
            // give it back with exactly one Release.
            group = filter.Import(path.GetString(), this);
        } catch (KTMemoryException* e) {
            e->Delete();
            group = nullptr;
            outOfMemory = true;
        }
    }
    if (group == nullptr) {
        // The most specific message wins: lack of memory first, then the filter's own reason, then
        // the general text that nothing was found. Only that last, harmless case gets the
        // information icon; the others get a warning.
        const unsigned id = outOfMemory                         ? kNotEnoughMemoryId
                            : filter.GetRefusalMessageId() != 0 ? filter.GetRefusalMessageId()
                                                                : kEpsNothingId;
        Box(Text(id), outOfMemory || id != kEpsNothingId
                          ? platform::kMessageOk | platform::kMessageIconWarning
                          : platform::kMessageOk | platform::kMessageIconInformation);
        HideProgress();
        return false;
    }
    // The second half, and with it the box, is reached only above the limit. Any answer but yes
    // drops the group, and the scene has not been touched yet.
    if (group->GetChildCount() > kEpsQuestionCount &&
        Box(Text(kEpsManyId), platform::kMessageYesNo | platform::kMessageIconQuestion) !=
            platform::kAnswerYes) {
        group->Release();
        HideProgress();
        return false;
    }
    // The count has to be read before it is reset in the next line. The boxes are switched on
    // again here already, as the building of the outlines is finished.
    const int failures = KTExtrusionBuilder::GetTriangulationFailureCount();
    KTExtrusionBuilder::ResetTriangulationFailureCount();
    KTExtrusionBuilder::SetShowTriangulationErrors(true);
    // Tested before the question about failed outlines, so that a user who has cancelled is not
    // asked anything more.
    if (IsCancelled()) {
        group->Release();
        HideProgress();
        return false;
    }
    if (failures > 0 &&
        Box(Text(kEpsTriangulationId), platform::kMessageYesNo | platform::kMessageIconQuestion) !=
            platform::kAnswerYes) {
        group->Release();
        HideProgress();
        return false;
    }
    // The group was built outside the scene and takes over its animate mode before it is added.
    if (m_scene->IsAnimateMode())
        group->SetAnimateMode();
    else
        group->ClearAnimateMode();
    BeginUndoStepById(kEpsStepId, this);
    ClearSelection(0);
    // From a successful AddChild on, the scene holds the group, so the import's reference is
    // released at once. The pointer may be used below only because of the scene's hold; a refused
    // group must not be touched after the Release.
    const bool added = m_scene->AddChild(group) != nullptr;
    group->Release();
    if (added)
        group->MergeMaterialsIntoScene();
    UndoManager::EndStep();
    if (!added) {
        HideProgress();
        return false;
    }
    bool cancelled = false;
    {
        wxBusyCursor wait;
        SetProgressTextById(kNamingId);
        const int count = group->GetChildCount();
        // The last position is count - 1, because the loop reports the index: five children give a
        // range of 0 to 4. An empty group gives 0 to 0 instead of a negative end.
        SetProgressRange(0, count > 0 ? count - 1 : 0);
        for (int i = 0; i < count; ++i) {
            // Handles pending events, so that a click on cancel gets through during this loop. It
            // also means that other handlers can run between two children.
            if (wxTheApp != nullptr)
                wxTheApp->Yield(true);
            if (IsCancelled()) {
                cancelled = true;
                break;
            }
            SetProgressPos(i);
            if (C3DObject* child = group->GetChildAt(i))
                child->EnsureDefaultName(false);
        }
        if (!cancelled)
            group->EnsureDefaultName(false);
    }
    if (cancelled) {
        // The step that added the group goes with it, so that no later undo reaches a group that is gone.
        UndoManager::Undo();
        // Undo moves the step to the redo side, from where it could bring the cancelled group
        // back. It is thrown away for that reason.
        UndoManager::DiscardRedoStep();
        // Covers the case that the undo did not take the group out, for example because the step
        // was not recorded.
        if (group->GetParent() == m_scene)
            m_scene->RemoveChild(group, 1);
        HideProgress();
        RedrawAllViews();
        return false;
    }
    m_scene->UpdateBounds();
    SelectObject(group, 0, true);
    // The group is already in the scene here, so a count of 1 means that the scene was empty
    // before it.
    ShowInsertedInViews(m_scene->GetChildCount() == 1);
    RefreshLightingAndTrackball();
    HideProgress();
    return true;
}

// --- Object files (9203, 10942).

void CAppDoc::OnUpdateSaveObject(wxUpdateUIEvent& event) {
    event.Enable(m_selected != nullptr);
}

void CAppDoc::OnSaveObject(wxCommandEvent&) {
    if (m_selected != nullptr)
        SaveObjectRecord(m_selected, "q3o", "Kalvo 3D Object Files (*.q3o)|*.q3o");
}

void CAppDoc::OnSaveSceneSet(wxCommandEvent&) {
    if (m_scene != nullptr)
        SaveObjectRecord(m_scene, "q3s", "Kalvo 3D Object Files (*.q3s)|*.q3s");
}

// Shared by the object and the scene-set commands, which differ in the record written, the
// extension and the filter text. Returns false both for a cancelled prompt and for a failed write;
// only the failed write shows a message.
bool CAppDoc::SaveObjectRecord(C3DObject* object, const char* extension, const char* filter) {
    FilePromptRequest request;
    request.kind = FilePromptKind::kSave;
    request.initialFolder = g_DocumentFolder.GetString();
    request.filter = filter;
    request.defaultExtension = extension;
    request.parent = GetMainFrame();
    const PromptAnswer answer = PromptForFile(request);
    if (!answer.ok || answer.paths.empty())
        return false;
    const KTString path(answer.paths.front().c_str());
    bool written = false;
    {
        // The busy cursor is limited to the writing, so that it is gone when the message box
        // opens.
        wxBusyCursor wait;
        written = object->SaveAs(path);
    }
    if (!written) {
        // The previous path stays.
        KTString text;
        text.Format(Text(kWriteFailedId).GetString(), WriteFailureReason(path).c_str());
        Box(KTString(path) + "\n\n" + text, platform::kMessageOk | platform::kMessageIconWarning);
    }
    return written;
}

// --- Paste (57637).

void CAppDoc::OnEditPaste(wxCommandEvent&) {
    wxBusyCursor wait;
    // The locker keeps the clipboard open to the end of the method and closes it on each return.
    // The format test and the fetch thus happen within one opening.
    wxClipboardLocker lock;
    if (!lock || !wxTheClipboard->IsSupported(ObjectClipboardFormat()))
        return;
    wxCustomDataObject data(ObjectClipboardFormat());
    if (!wxTheClipboard->GetData(data))
        return;
    PasteFromDataObject(data);
}

bool CAppDoc::PasteFromDataObject(const wxDataObject& data) {
    if (m_scene == nullptr)
        return false;
    const wxDataFormat& format = ObjectClipboardFormat();
    const size_t size = data.GetDataSize(format);
    // size_t(-1) is refused as an error value before the limit is applied, and zero because there
    // would be nothing to read.
    if (size == 0 || size == size_t(-1) || size > kObjectBlockLimit)
        return false;
    std::vector<uint8_t> bytes(size);
    if (!data.GetDataHere(format, bytes.data()))
        return false;
    return PasteObjectBlock(bytes.data(), bytes.size());
}

bool CAppDoc::PasteObjectBlock(const uint8_t* block, size_t size) {
    if (m_scene == nullptr || block == nullptr || size == 0)
        return false;
    // The memory file takes a writable buffer while the caller's block is const, hence the copy.
    // It is declared before the file, so it is destroyed after it.
    std::vector<uint8_t> copy(block, block + size);
    CMaterialList materials(10);
    C3DObject* object = nullptr;
    KTMemoryFile file(copy.data(), copy.size());
    bool damaged = false;
    try {
        KTArchive ar(&file, KTArchive::load, 4096);
        KTObject* read = C3DObject::ReadObjectFileBody(ar, &materials);
        // The block may hold a valid object of a class that is no C3DObject. It has to be
        // discarded through the archive that loaded it, before the cast below could treat it as a
        // scene object.
        if (read != nullptr && !read->IsKindOf(KT_RUNTIME_CLASS(C3DObject))) {
            ar.DiscardLoadedObject(read);
            read = nullptr;
            damaged = true;
        }
        object = static_cast<C3DObject*>(read);
        // Close stands inside the try block, so an error that shows up only there also marks the
        // block as damaged.
        ar.Close();
    } catch (KTException* e) {
        e->Delete();
        object = nullptr;
        damaged = true;
    }
    file.Detach();
    // A whole scene is refused as well: CSceneObject passes the class test above but cannot be
    // inserted as a child like an ordinary object.
    if (damaged || object == nullptr || object->IsKindOf(KT_RUNTIME_CLASS(CSceneObject))) {
        // A damaged block from another process inserts nothing.
        if (object != nullptr) {
            // The loaded object has no holder yet. Taking a reference and giving it back frees it
            // by the normal route of the reference count.
            object->AddRef();
            object->Release();
        }
        FreeMaterialEntries(materials);
        platform::Beep();
        return false;
    }
    object->AddRef();
    // The reference taken above keeps the object alive through the insertion. If the insertion is
    // refused, the Release below is what frees it. The object is pasted at its own size, as scale
    // is false, and gets a default name if needed.
    const bool inserted = InsertLoadedObject(object, &materials, kPasteStepId, m_scene, false, true);
    object->Release();
    FreeMaterialEntries(materials);
    m_scene->UpdateBounds();
    RefreshLightingAndTrackball();
    RedrawAllViews();
    return inserted;
}

// Returns the factor that fits a loaded object to the scene. It must be asked before the object is
// added, or the object would count in its own comparison.
double CAppDoc::InsertionScale(C3DObject* object) {
    object->UpdateBounds();
    const double r = object->GetBounds().sphere.GetRadius();
    C3DSurfaceCounter counter;
    m_scene->CountSurfaces(counter, true);
    if (counter.triangles > 0) {
        m_scene->UpdateBounds();
        const double largest = m_scene->GetLargestObjectRadius();
        // With triangles in the scene the object is brought to the size of the largest one: a
        // radius of 200 next to a largest radius of 50 gives 0.25. A radius of zero is left alone
        // to avoid the division.
        return r > 0.0 ? largest / r : 1.0;
    }
    // In a scene without triangles only large objects shrink. Radius 500 stays, 20000 gives 0.05
    // and ends at 1000, 1000000 gives 0.005 and ends at 5000. Above 50000000 the factor is a fixed
    // 0.01.
    if (r <= 1000.0)
        return 1.0;
    if (r <= 100000.0)
        return 1000.0 / r;
    if (r <= 50000000.0)
        return 5000.0 / r;
    return 0.01;
}

// The caller must hold a reference to the object, because a refusal returns without freeing it.
// Mode and scale are applied before the step opens; materials, name, selection and the camera or
// light lists follow once the object is in the scene.
bool CAppDoc::InsertLoadedObject(C3DObject* object, CMaterialList* materials, unsigned undoId,
                                 C3DObject* parent, bool scale, bool name) {
    if (object == nullptr || materials == nullptr || m_scene == nullptr)
        return false;
    if (parent == nullptr)
        parent = m_scene;
    const bool isLight = object->IsLight() != 0;
    const bool isCamera = object->IsCamera() != 0;
    // A light that does not fit is refused before anything is added or recorded.
    if (isLight && !m_scene->CanAddLight()) {
        platform::Beep();
        return false;
    }
    if (m_scene->IsAnimateMode())
        object->SetAnimateMode();
    else
        object->ClearAnimateMode();
    if (scale) {
        const double factor = InsertionScale(object);
        if (factor != 1.0)
            object->ScaleGeometry(factor);
    }
    // 4. A temporary group selected before is dissolved in the same step: one insertion, one undo.
    BeginUndoStepById(undoId, this);
    // The selection is left alone when the new parent is the selected object or lies below it,
    // since dissolving it could take away the very place the object is going to.
    if (m_selected != nullptr && !parent->IsSelfOrDescendantOf(m_selected))
        ClearSelection(0);
    const bool added = parent->AddChild(object) != nullptr;
    UndoManager::EndStep();
    if (!added)
        return false;
    m_scene->UpdateBounds();
    SetModified(true, true);
    // The order matters: materials are first linked to the scene, then by id with those that came
    // with the object, and only then are double names resolved, when all of them are present.
    object->RelinkMaterialsToScene();
    object->RelinkMaterialsById(materials, true);
    m_scene->MakeMaterialNamesUnique();
    if (name)
        object->EnsureDefaultName(true);
    SelectObject(object, 0, true);
    // A lone camera or light does not count as first content, so it does not frame the views by
    // itself. A pending m_firstInsertion flag frames them for any kind of object.
    if ((!isCamera && !isLight && m_scene->GetChildCount() == 1) || m_firstInsertion != 0) {
        m_firstInsertion = 0;
        ResetViews();
        RefreshLightingAndTrackball();
    }
    if (isCamera) {
        m_scene->AddToCameraList(object);
    } else if (isLight) {
        auto* light = static_cast<CLightObject*>(object);
        // Clears the directional bit only; the light's other flags stay as loaded.
        light->SetLightFlags(light->GetLightFlags() & ~CLightObject::kDirectional);
        if (C3DObject* holder = light->GetParent())
            holder->UpdateBounds();
        m_scene->AddToLightList(light);
    }
    return true;
}

void CAppDoc::ResetViews() {
    wxCommandEvent reset(wxEVT_MENU, cmd::kResetViews);
    reset.SetEventObject(GetMainFrame());
    // The command goes through the normal event handling, so that a bound handler does the work.
    // ProcessEvent returns false when none took it, and the four views are then framed directly.
    if (!ProcessEvent(reset)) {
        for (int i = 0; i < 4; ++i)
            if (CAppView* view = GetView(i))
                view->FrameScene(0, 1);
        RedrawAllViews();
    }
}
