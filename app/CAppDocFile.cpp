// CAppDoc: the scene file, and opening, saving and closing documents.

#include "app/CAppDoc.h"

#include "app/CAppEditView.h"
#include "app/CAppView.h"
#include "app/CommandIds.h"
#include "app/CEditPropertyBar.h"
#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"
#include "app/SceneFileRecords.h"
#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"
#include "foundation/SafeSaveFile.h"
#include "foundation/UndoManager.h"
#include "modeler/ui/KTAppModelerView.h"
#include "platform/CompoundFile.h"
#include "platform/MessageBox.h"
#include "render/KTProjection.h"
#include "scene/CCameraObject.h"
#include "scene/CKeyFrameList.h"
#include "scene/CLightObject.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSceneObject.h"
#include "scene/CSceneObjectNameIndex.h"
#include "scene/CTransform.h"

#include <wx/filename.h>
#include <wx/utils.h>

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr unsigned kAppTitleId = 0xE000;
constexpr unsigned kSavingTextId = 558;
constexpr unsigned kPreviewTextId = 1790;
constexpr unsigned kOpenFailedId = 500;
constexpr unsigned kNoSceneDocumentId = 501;
constexpr unsigned kDamagedId = 503;
constexpr unsigned kSaveFailedId = 504;
constexpr unsigned kUnknownVersionId = 505;
constexpr unsigned kSaveAsTitleId = 0xF001;
constexpr unsigned kSaveCopyAsTitleId = 0xF004;
constexpr unsigned kCannotOpenId = 0xF100;
constexpr unsigned kFailedId = 0xF101;
constexpr unsigned kWriteFailedId = 0xF102;
constexpr unsigned kReadFailedId = 0xF103;
constexpr unsigned kNoMemoryId = 0xF10E;
constexpr long kHideReadOnly = 0x4;
constexpr long kPathMustExist = 0x800;
constexpr char kRenamedText[] =
    "This file was created in an older version of Kalvo 3D.\nSome of the objects and "
    "materials may have been renamed to support unique naming.";
// The characters a document title is cut at to make a file name.
constexpr char kNameStops[] = "#%;/\\";
constexpr size_t kMaxTitle = 260;

KTString Text(unsigned id) {
    KTString text;
    text.LoadString(id);
    return text;
}

KTString Utf8(const wxString& text) {
    return KTString(text.utf8_str().data());
}

void Box(const KTString& text, unsigned style) {
    platform::ShowMessageBox(text.GetString(), Text(kAppTitleId).GetString(), style);
}

// A load failure whose message is known where it is found; its cause stays the archive's.
class SceneFileFailure : public KTArchiveException {
public:
    SceneFileFailure(int32_t cause, unsigned messageId) : KTArchiveException(cause), m_messageId(messageId) {}
    unsigned m_messageId;
};

[[noreturn]] void ThrowSceneFileFailure(int32_t cause, unsigned messageId) {
    throw new SceneFileFailure(cause, messageId);
}

// The message of an archive failure: by cause when loading, 504 for any when storing.
unsigned ArchiveMessageId(const KTArchiveException& e, bool saving) {
    if (saving)
        return kSaveFailedId;
    if (const auto* known = dynamic_cast<const SceneFileFailure*>(&e))
        return known->m_messageId;
    if (e.m_cause == KTArchiveException::badSchema)
        return kUnknownVersionId;
    if (e.m_cause == KTArchiveException::badIndex)
        return kDamagedId;
    return kOpenFailedId;
}

template <class F> void EachChild(C3DObject* object, F f) {
    C3DObjectList* children = object != nullptr ? object->GetChildren() : nullptr;
    if (children == nullptr)
        return;
    for (KTPosition pos = children->GetHeadPosition(); pos != nullptr;)
        f(static_cast<C3DObject*>(children->GetNext(pos)));
}

void PreviewProgress(void* document, int percent) {
    DocProgressCallback(document, percent);
}

// A target that is a symbolic link: the file it names (followed to the end), so that saving replaces
// that file and keeps the link.
KTString SaveTarget(const KTString& path) {
    std::error_code ec;
    const std::filesystem::path given(path.GetString());
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(given, ec)))
        return path;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(given, ec);
    return ec ? path : KTString(resolved.string().c_str());
}

// Nothing left to read: the buffer is used up and so is the file.
bool AtEndOfFile(KTArchive& ar) {
    if (!ar.IsBufferEmpty())
        return false;
    const KTFile* file = ar.GetFile();
    return file == nullptr || file->GetPosition() >= file->GetLength();
}

// The program's time base, put back when a load fails.
struct ProgramTimeBase {
    uint32_t rate = GetAnimationFrameRate();
    bool seconds = IsAnimationTimeInSeconds();
    void Restore() const {
        SetAnimationFrameRate(rate);
        SetAnimationTimeInSeconds(seconds);
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The scene file

void CAppDoc::SerializeScene(KTArchive& ar) {
    if (ar.IsStoring())
        StoreScene(ar);
    else
        LoadScene(ar);
}

void CAppDoc::StoreScene(KTArchive& ar) {
    m_failureShown = false;
    KTString text;
    text.Format(Text(kSavingTextId).GetString(), m_fileTitle.GetString());
    ShowProgress(0, nullptr, nullptr);
    SetProgressText(text.GetString());
    SetProgressRange(0, 100);
    SetProgressPos(0);
    try {
        scenefile::WriteHeader(ar, kFormatWord);
        m_formatWord = kFormatWord;
        scenefile::Settings settings;
        settings.animation = &m_animation;
        settings.exportData = &m_exportData;
        settings.extent = &m_extent;
        settings.flags = m_flags;
        settings.nudgeStep = m_nudgeStep;
        settings.openingTime = m_openingTime;
        settings.viewOptions = m_viewOptions;
        settings.viewLayout = uint32_t(m_viewLayout);
        settings.maximizedView = m_maximizedView;
        scenefile::WriteSettings(ar, settings);
        m_scene->Serialize(ar);
        for (int i = 0; i < 4; ++i)
            SerializeViewState(i, ar, scenefile::kVersion);
    } catch (KTArchiveException* e) {
        // The save fails: the caller keeps the target as it was and the document modified.
        HideProgress();
        Box(Text(kSaveFailedId), platform::kMessageOk | platform::kMessageIconWarning);
        m_failureShown = true;
        throw;
    } catch (KTException*) {
        HideProgress();
        throw;
    }
    // 4. (The caller clears the modified flag once the file is complete.)
    SetProgressPos(100);
    HideProgress();
    SetChanged();
}

void CAppDoc::ShowLoadFailure(KTException* exception, const KTString& fileName) {
    if (auto* archive = dynamic_cast<KTArchiveException*>(exception)) {
        // Loaded from memory the archive has no file name: the document's name stands for it.
        const KTString name = fileName.IsEmpty() ? Utf8(GetUserReadableName()) : fileName;
        KTString text;
        text.Format(Text(ArchiveMessageId(*archive, false)).GetString(), name.GetString());
        Box(text, platform::kMessageOk | platform::kMessageIconWarning);
        m_failureShown = true;
    }
}

void CAppDoc::LoadScene(KTArchive& ar) {
    m_failureShown = false;
    // Nothing of the load is recorded, whichever document the undo manager works on.
    KTUndoSuppressor suppress;
    // Until the first four bytes are read they count as the magic: a file shorter is cut short.
    uint32_t first = scenefile::kMagic;
    try {
        uint32_t formatWord = 0;
        uint32_t version = 0;
        try {
            version = scenefile::ReadHeader(ar, &formatWord, &first);
        } catch (KTArchiveException* e) {
            // Four bytes that are neither the magic nor a version: no scene document, however short.
            if (first == scenefile::kMagic || scenefile::IsKnownVersion(first))
                throw;
            e->Delete();
            ThrowSceneFileFailure(KTArchiveException::badSchema, kNoSceneDocumentId);
        }
        m_formatWord = formatWord;
        if (!scenefile::IsKnownVersion(version))
            ThrowSceneFileFailure(KTArchiveException::badSchema,
                                  first != scenefile::kMagic      ? kNoSceneDocumentId
                                  : version > scenefile::kVersion ? kUnknownVersionId
                                                                  : kDamagedId);
        // 2. to 4.
        ReadSceneLayout(ar, version);
        RenderMissingPreviews();
        if (version < scenefile::kVersion) {
            const bool objects = MakeObjectNamesUnique();
            const bool materials = m_scene->MakeMaterialNamesUnique();
            if (objects || materials)
                Box(KTString(kRenamedText), platform::kMessageOk | platform::kMessageIconInformation);
        }
        SetChanged();
        const CExtentObject extent = m_extent;
        SetExtent(extent);
        SetTime(m_openingTime, true);
        m_scene->UpdateBounds();
        m_firstInsertion = 0;
        // 7. Files of the other time unit: the key times by the old time base's 10 frames per second
        // over the file's rate (none for a rate of 0).
        const bool seconds = IsAnimationTimeInSeconds();
        if (m_animation.IsTimeInSeconds() != seconds) {
            if (m_animation.framesPerSecond != 0)
                ScaleKeyTimes(10.0 / double(m_animation.framesPerSecond));
            if (seconds)
                m_animation.flags |= CAnimationParameters::kTimeInSeconds;
            else
                m_animation.flags &= ~CAnimationParameters::kTimeInSeconds;
            if (m_mainFrame != nullptr && m_mainFrame->GetCurrentDocument() == this)
                RefreshSelectionBars(1, 0, 1);
        }
        // The program counts time as the document does.
        m_animation.ApplyToProgram();
        SetModified(false, true);
    } catch (KTException* e) {
        ShowLoadFailure(e, ar.m_strFileName);
        if (m_scene != nullptr)
            m_scene->RemoveAllChildren(false);
        throw;
    }
}

void CAppDoc::ReadSceneLayout(KTArchive& ar, uint32_t version) {
    scenefile::Settings settings;
    settings.animation = &m_animation;
    settings.exportData = &m_exportData;
    settings.extent = &m_extent;
    auto take = [this, &settings] {
        m_flags = settings.flags;
        m_nudgeStep = settings.nudgeStep;
        m_openingTime = settings.openingTime;
        m_viewOptions = settings.viewOptions;
        m_viewLayout = int(settings.viewLayout);
        m_maximizedView = settings.maximizedView;
    };
    if (version <= 4) {
        scenefile::ReadSettings(ar, version, settings);
        take();
        SerializeViewState(0, ar, version);
        SerializeViewState(1, ar, version);
        // View 0's zoom as the file gave it, before the scene.
        CAppView* first = GetView(0);
        const int fit = first != nullptr ? first->GetFit() : 0;
        const double zoom = first != nullptr ? first->GetZoomX() : 1.0;
        m_scene->Serialize(ar);
        const KTString names[4] = {settings.cameraNames[0], settings.cameraNames[1], KTString(), KTString()};
        ConvertOldViewStates(version, names, fit, zoom);
        m_scene->RemoveAllViewCameras();
        RefreshBarsWhileLoading();
        // A light named by the old settings casts shadows and highlights.
        if (version >= 3 && !m_exportData.m_legacyText.IsEmpty()) {
            if (auto* light = dynamic_cast<CLightObject*>(
                    m_scene->FindLight(m_exportData.m_legacyText.GetString(), false))) {
                light->SetCastShadows(true);
                light->SetSpecular(true);
            }
            m_exportData.m_legacyText.Empty();
        }
        return;
    }
    if (version <= 6) {
        m_scene->Serialize(ar);
        scenefile::ReadSettings(ar, version, settings);
        take();
    } else {
        scenefile::ReadSettings(ar, version, settings);
        take();
        // Key frames convert themselves by the file's rate and time unit while the scene loads.
        SetAnimationFrameRate(m_animation.framesPerSecond);
        SetAnimationTimeInSeconds(m_animation.IsTimeInSeconds());
        m_scene->Serialize(ar);
    }
    // The view records end the file; one written without views ends with its scene, and the views
    // keep their states. Once the records begin, a missing one is a file cut short.
    if (!AtEndOfFile(ar))
        for (int i = 0; i < 4; ++i)
            SerializeViewState(i, ar, version);
    RefreshViewCameraButtons();
    RefreshBarsWhileLoading();
}

void CAppDoc::RefreshBarsWhileLoading() {
    // The bars show the current document: another one's objects stay there until this one opened.
    if (m_mainFrame == nullptr || m_mainFrame->GetCurrentDocument() != this)
        return;
    RefreshEditBar();
    UpdateTimeLine();
}

void CAppDoc::SerializeViewState(int index, KTArchive& ar, uint32_t fileVersion) {
    CAppView* view = index >= 0 && index < 4 ? GetView(index) : nullptr;
    if (view != nullptr) {
        view->SerializeViewState(ar);
        return;
    }
    // Without the view nothing is written, and a file written so holds no record at its end. Only the
    // records of the oldest layouts, which precede the scene, are read and dropped.
    if (ar.IsStoring() || fileVersion > 4)
        return;
    const uint32_t recordVersion = ar.ReadDWord();
    if (recordVersion != 1 && recordVersion != 2)
        ThrowArchiveException(KTArchiveException::badSchema);
    ar.ReadDWord();  // fit
    ar.ReadDWord();  // options
    ar.ReadDouble(); // zoom x
    ar.ReadDouble(); // zoom y
    if (recordVersion == 1)
        return;
    KTProjection interactive, render;
    interactive.Serialize(ar);
    render.Serialize(ar);
    C3DObjectList cameras;
    cameras.Serialize(ar);
    KTString description;
    ar.ReadString(description);
}

void CAppDoc::ConvertOldViewStates(uint32_t version, const KTString names[4], int fit, double zoom) {
    for (int i = 0; i < 4; ++i) {
        CAppView* view = GetView(i);
        if (view == nullptr)
            continue;
        view->ConvertOldViewState(int(version), names[i]);
        if (auto* edit = dynamic_cast<CAppEditView*>(view))
            edit->UpdateCameraButton();
        // Every view takes the zoom view 0 had in the file.
        if (view->GetFit() != fit || view->GetZoomX() != zoom)
            view->SetZoom(fit, zoom);
    }
}

void CAppDoc::RefreshViewCameraButtons() {
    for (int i = 0; i < 4; ++i)
        if (auto* edit = dynamic_cast<CAppEditView*>(GetView(i)))
            edit->UpdateCameraButton();
}

bool CAppDoc::MakeObjectNamesUnique() {
    bool changed = false;
    // Depth first, in tree order, without recursion (trees from files may be deep): a stack whose
    // top is the next object, each object's children pushed last first.
    std::vector<C3DObject*> pending;
    auto pushChildren = [&pending](C3DObject* parent) {
        const size_t first = pending.size();
        EachChild(parent, [&pending](C3DObject* child) { pending.push_back(child); });
        std::reverse(pending.begin() + std::ptrdiff_t(first), pending.end());
    };
    pushChildren(m_scene);
    std::vector<C3DObject*> order;
    while (!pending.empty()) {
        C3DObject* object = pending.back();
        pending.pop_back();
        order.push_back(object);
        pushChildren(object);
    }
    CSceneObjectNameIndex index(m_scene);
    for (C3DObject* object : order) {
        KTString name = object->GetName();
        if (name.IsEmpty())
            name.LoadString(object->GetDefaultNameId());
        if (name.IsEmpty())
            continue;
        const KTString unique = m_scene->MakeUniqueName(name, object, index);
        if (!(unique == object->GetName())) {
            index.Rename(object, unique);
            changed = true;
        }
    }
    return changed;
}

void CAppDoc::RenderMissingPreviews() {
    if (!(m_scene->GetSceneFlags() & CSceneObject::kMissingMaterialPreviews))
        return;
    wxBusyCursor wait;
    ShowProgress(0, nullptr, nullptr);
    SetProgressTextById(kPreviewTextId);
    SetProgressRange(0, 100);
    SetProgressPos(0);
    m_scene->RenderMissingMaterialPreviews(this, PreviewProgress);
    HideProgress();
}

void CAppDoc::LoadFromStorage(platform::CompoundFile& storage, const KTString& fileName) {
    // 1. and 2.
    std::vector<uint8_t> bytes;
    switch (storage.ReadRootStream("Contents", bytes)) {
    case platform::CompoundFile::kOk:
        break;
    case platform::CompoundFile::kNoStream:
        // A compound file of another kind.
        ThrowSceneFileFailure(KTArchiveException::badSchema, kNoSceneDocumentId);
    case platform::CompoundFile::kShortStream:
        ThrowArchiveException(KTArchiveException::endOfFile);
    default:
        ThrowFileException(KTFileException::invalidFile, EINVAL);
    }
    if (bytes.empty())
        return;
    KTMemoryFile file(bytes.data(), bytes.size(), 0);
    KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete, KTArchive::kDefaultBufferSize);
    ar.m_strFileName = fileName;
    try {
        SerializeScene(ar);
    } catch (KTException*) {
        ar.Abort();
        throw;
    }
    ar.Close();
}

void CAppDoc::ConvertCompoundCameras() {
    KTUndoSuppressor suppress;
    C3DObjectList* lists[2] = {m_scene->GetViewCameraList(), m_scene->GetCameraList()};
    std::vector<CCameraObject*> cameras;
    for (C3DObjectList* list : lists)
        if (list != nullptr)
            for (KTPosition pos = list->GetHeadPosition(); pos != nullptr && cameras.size() < 7;)
                if (auto* camera = dynamic_cast<CCameraObject*>(list->GetNext(pos)))
                    cameras.push_back(camera);
    for (CCameraObject* old : cameras) {
        if (!old->HasAnimation())
            continue;
        CCameraObject* camera = m_scene->AddNewCamera(false, false);
        if (camera == nullptr)
            break;
        // The settings, the placement with its animation, the description and the name; the new camera
        // stays a user camera where it was added.
        C3DObject* parent = camera->GetParent();
        *camera = *old;
        camera->SetParent(parent);
        camera->SetObjectFlagBits(C3DObject::kUserObject | C3DObject::kHasContent);
        camera->SetCameraFlags(camera->GetCameraFlags() | CCameraObject::kUserCamera);
        camera->SetDescription(old->GetDescription());
        camera->SetName(old->GetName());
        // Every key list of the old camera's placement keeps its first key only.
        CKeyFrameListArray keys;
        if (old->GetTransform() != nullptr)
            old->GetTransform()->CollectKeyFrameLists(keys);
        for (int i = 0; i < keys.GetSize(); ++i)
            if (CKeyFrameList* list = keys.GetList(i))
                list->RemoveAnimation();
    }
}

// ---------------------------------------------------------------------------------------------
// Opening

void CAppDoc::OpenStorage(const KTString& path) {
    platform::CompoundFile storage;
    switch (storage.Open(path.GetString())) {
    case platform::CompoundFile::kOk:
        break;
    case platform::CompoundFile::kCannotOpen:
        ThrowFileException(OsErrorToFileCause(storage.GetOsError()), storage.GetOsError(), path.GetString());
    default:
        ThrowFileException(KTFileException::invalidFile, EINVAL, path.GetString());
    }
    LoadFromStorage(storage, path);
}

bool CAppDoc::SerializeFile(KTFile& file, const KTString& path, bool saving) {
    KTArchive ar(&file,
                 saving ? KTArchive::store | KTArchive::bNoFlushOnDelete
                        : KTArchive::load | KTArchive::bNoFlushOnDelete,
                 KTArchive::kDefaultBufferSize);
    ar.m_strFileName = path;
    try {
        wxBusyCursor wait;
        SerializeScene(ar);
        ar.Close();
        file.Close();
        return true;
    } catch (KTException* e) {
        // Saving, the temporary goes and the target stays as it was.
        ar.Abort();
        file.Abort();
        if (!m_failureShown)
            ReportSaveLoadException(path.GetString(), e, saving, kFailedId);
        e->Delete();
        return false;
    }
}

bool CAppDoc::OnOpenDocument(const wxString& name) {
    const KTString path = Utf8(name);
    const ProgramTimeBase before;
    m_failureShown = false;
    const platform::StorageKind kind = platform::TestStorageFile(path.GetString());
    bool loaded = false;
    if (kind == platform::StorageKind::kPlain) {
        SetModified(true, true);
        KTFile file;
        KTFileException error;
        if (!file.Open(path.GetString(), KTFile::modeRead | KTFile::typeBinary, &error)) {
            ReportSaveLoadException(path.GetString(), &error, false, kCannotOpenId);
            return false;
        }
        loaded = SerializeFile(file, path, false);
        SetModified(false, true);
    } else {
        // 3. Also where the file cannot be read at all: the storage open then names the cause.
        SetModified(true, true);
        try {
            wxBusyCursor wait;
            OpenStorage(path);
            ConvertCompoundCameras();
            loaded = true;
        } catch (KTException* e) {
            if (m_scene != nullptr) {
                KTUndoSuppressor suppress;
                m_scene->RemoveAllChildren(false);
            }
            if (!m_failureShown)
                ReportSaveLoadException(path.GetString(), e, false, kFailedId);
            e->Delete();
        }
        SetModified(false, true);
    }
    if (!loaded) {
        before.Restore();
        return false;
    }
    // 4. The document now has the file's path (an untitled open takes it away again).
    SetModified(false, true);
    SetDocumentSaved(true);
    if (m_mainFrame != nullptr)
        m_mainFrame->SetCurrentDocument(this);
    {
        KTUndoSuppressor suppress;
        SwitchToSceneViews(nullptr);
    }
    RefreshSelectionBars(1, 1, 1);
    m_animation.ApplyToProgram();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Saving

KTString CAppDoc::GetPathName() const {
    // A document that was never opened from or saved to a file has no path, whatever name it shows.
    return GetDocumentSaved() ? Utf8(GetFilename()) : KTString();
}

bool CAppDoc::Save() {
    const KTString path = GetPathName();
    return DoSave(path.IsEmpty() ? nullptr : path.GetString(), true);
}

bool CAppDoc::SaveAs() {
    return DoSave(nullptr, true);
}

bool CAppDoc::DoSave(const char* given, bool replace) {
    KTString path = given != nullptr ? given : "";
    if (path.IsEmpty()) {
        KTString name = GetPathName();
        wxDocTemplate* tmpl = GetDocumentTemplate();
        if (name.IsEmpty() && replace) {
            name = Utf8(GetTitle());
            const int stop = int(std::strcspn(name.GetString(), kNameStops));
            if (stop < name.GetLength())
                name = name.Left(stop);
            if (name.Find('.') < 0) {
                KTString extension = tmpl != nullptr ? Utf8(tmpl->GetDefaultExtension()) : KTString("q3d");
                if (!extension.IsEmpty() && extension.GetString()[0] != '.')
                    name += ".";
                name += extension;
            }
        }
        CKalvo3DApp* app = GetKalvoApp();
        if (app == nullptr || !app->DoPromptFileName(name, replace ? kSaveAsTitleId : kSaveCopyAsTitleId,
                                                     kHideReadOnly | kPathMustExist, false, tmpl))
            return false;
        path = name;
    }
    wxBusyCursor wait;
    const bool modeler = GetMode() == kModeModeler;
    if (modeler) {
        // An object the modeler made goes into the scene first, where it is (not centred).
        C3DObject* edited = GetModelerObject();
        if (edited != nullptr && m_scene != nullptr && edited->GetScene() != m_scene &&
            m_scene->AddObject(edited, false, true, false))
            edited->RelinkMaterialsToScene();
        if (KTAppModelerView* view = FindModelerView())
            view->StoreStateInObject();
    }
    if (OnSaveDocument(wxString::FromUTF8(path.GetString()))) {
        CommitModelerEdit();
        if (replace) {
            SetFilename(wxString::FromUTF8(path.GetString()), true);
            SetTitle(wxFileName(wxString::FromUTF8(path.GetString())).GetFullName());
            SetDocumentSaved(true);
            if (CKalvo3DApp* app = GetKalvoApp())
                app->AddToRecentFileList(path);
        }
        return true;
    }
    // 4. The target is as it was: only the temporary was written, and it is gone.
    CommitModelerEdit();
    return false;
}

bool CAppDoc::OnSaveDocument(const wxString& name) {
    const KTString path = Utf8(name);
    m_failureShown = false;
    m_flags &= ~kFlagLayoutChanged;
    if (!path.IsEmpty()) {
        const KTString title = Utf8(wxFileName(name).GetFullName());
        m_fileTitle = title.GetLength() > int(kMaxTitle) ? title.Left(int(kMaxTitle)) : title;
    }
    SafeSaveFile file;
    KTFileException error;
    if (!file.Open(SaveTarget(path).GetString(),
                   KTFile::modeReadWrite | KTFile::modeCreate | KTFile::typeBinary, &error)) {
        error.m_fileName = path;
        ReportSaveLoadException(path.GetString(), &error, true, kFailedId);
        return false;
    }
    SetModified(true, false);
    const bool saved = SerializeFile(file, path, true);
    // 5. Only a complete file clears the modified flag.
    if (saved)
        SetModified(false, true);
    else
        SetModified(true, false);
    return saved;
}

void CAppDoc::ReportSaveLoadException(const char* path, KTException* exception, bool saving,
                                      unsigned defaultPrompt) {
    const KTString file = path != nullptr ? KTString(path) : Utf8(GetUserReadableName());
    const unsigned prompt = defaultPrompt;
    KTString cause;
    if (auto* archive = dynamic_cast<KTArchiveException*>(exception)) {
        // The load failures name the file themselves.
        if (!saving) {
            KTString text;
            text.Format(Text(ArchiveMessageId(*archive, false)).GetString(), file.GetString());
            Box(text, platform::kMessageOk | platform::kMessageIconWarning);
            return;
        }
        cause = Text(ArchiveMessageId(*archive, saving));
    } else if (auto* failure = dynamic_cast<KTFileException*>(exception)) {
        cause.Format(Text(saving ? kWriteFailedId : kReadFailedId).GetString(),
                     failure->m_osError > 0 ? std::strerror(failure->m_osError) : "");
    } else if (dynamic_cast<KTMemoryException*>(exception) != nullptr) {
        cause = Text(kNoMemoryId);
    }
    KTString text;
    text.Format(Text(prompt).GetString(), file.GetString());
    if (!cause.IsEmpty()) {
        text += "\n";
        text += cause;
    }
    Box(text, platform::kMessageOk | platform::kMessageIconWarning);
}

// ---------------------------------------------------------------------------------------------
// File commands

void CAppDoc::BindFileCommands() {
    Bind(wxEVT_MENU, &CAppDoc::OnFileSave, this, cmd::kFileSave);
    Bind(wxEVT_MENU, &CAppDoc::OnFileSaveAs, this, cmd::kFileSaveAs);
    Bind(wxEVT_MENU, &CAppDoc::OnFileClose, this, cmd::kFileClose);
    for (int id : {cmd::kFileSave, cmd::kFileSaveAs, cmd::kFileClose})
        Bind(wxEVT_UPDATE_UI, &CAppDoc::OnUpdateFileCommand, this, id);
}

void CAppDoc::OnFileSave(wxCommandEvent&) {
    Save();
}

void CAppDoc::OnFileSaveAs(wxCommandEvent&) {
    OnFileSaveAsCommand();
}

void CAppDoc::OnFileClose(wxCommandEvent&) {
    // The document goes with its views: that happens once this command has been handled.
    CallAfter([this] {
        if (wxDocManager* manager = GetDocumentManager())
            manager->CloseDocument(this);
        else if (Close())
            DeleteAllViews();
    });
}

void CAppDoc::OnUpdateFileCommand(wxUpdateUIEvent& event) {
    event.Enable(m_mainFrame == nullptr || m_mainFrame->GetHeldDocument() == nullptr);
}

// ---------------------------------------------------------------------------------------------
// Closing

bool CAppDoc::OnCloseDocument() {
    // Views that close one by one ask again: the document closes once.
    if (m_closing)
        return true;
    m_closing = true;
    for (int i = 0; i < 4; ++i)
        if (CAppView* view = GetView(i); view != nullptr && view->IsRenderRunning())
            view->CancelRender();
    if (GetMode() == kModeModeler) {
        KTUndoSuppressor suppress;
        SwitchToSceneViews(nullptr);
    }
    if (m_selected != nullptr) {
        KTUndoSuppressor suppress;
        m_selected->Deselect(0);
        m_selected = nullptr;
    }
    DisconnectFromBars();
    if (m_mainFrame != nullptr)
        m_mainFrame->SetDocumentInTransition(this);
    if (m_scene != nullptr) {
        KTUndoSuppressor suppress;
        m_scene->ReleaseMaterialTextures();
        m_scene->RemoveChangeListener(this);
        m_scene->RemoveAllChildren(false);
    }
    const bool closed = wxDocument::OnCloseDocument();
    if (m_mainFrame != nullptr) {
        if (m_mainFrame->GetDocumentInTransition() == this)
            m_mainFrame->SetDocumentInTransition(nullptr);
        if (m_mainFrame->GetCurrentDocument() == this)
            m_mainFrame->SetCurrentDocument(nullptr);
    }
    malloc_trim(0);
    return closed;
}
