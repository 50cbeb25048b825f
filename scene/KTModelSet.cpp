// Model presets: an object tree with the materials it uses and a preview camera, and the thumbnail
// frames rendered from them, stored so that the gallery shows them without loading the model.

#include <memory>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"
#include "foundation/UndoManager.h"
#include "materials/CMaterial.h"
#include "movie/KTMemoryDIB.h"
#include "render/CDrawingParameters.h"
#include "scene/C3DObject.h"
#include "scene/CAnimationParameters.h"
#include "scene/CAnimationSet.h"
#include "scene/CCameraObject.h"
#include "scene/CMaterialList.h"
#include "scene/CPreviewSceneRenderer.h"

// The record also carries a version word of its own: Serialize stores kArchiveVersion first, and
// both readers take only 1 or 2, so a change of layout needs a new number accepted in both places.
KT_IMPLEMENT_SERIAL(KTModelSet, CAnimationSet, KT_VERSIONABLE_SCHEMA | KTModelSet::kArchiveVersion)

namespace {

// One renderer serves all model sets. Clear and Assign hand a set the pointer that exists at that
// moment, so a set made before CreatePreviewRenderer is handed null. GetPreviewImage draws through
// this global and only tests the set's own pointer.
std::unique_ptr<CPreviewSceneRenderer> g_modelRenderer;

constexpr int kArchiveBuffer = 4096;

// The pointer comes in by reference and is nulled, so a second call returns at once. The entries
// leave the list before the list is deleted, all without recording undo.
void FreeMaterials(CMaterialList*& materials) {
    if (!materials)
        return;
    KTUndoSuppressor suppress;
    materials->GetList().RemoveAllAndFree(false);
    delete materials;
    materials = nullptr;
}

// Released rather than deleted, because the set holds the model and the camera through a counted
// reference that others may share.
template <class T> void ReleaseObject(T*& object) {
    if (object)
        object->Release();
    object = nullptr;
}

// A deep copy of an object and its subtree, through its record.
template <class T> T* CopyThroughRecord(const T* object) {
    if (!object)
        return nullptr;
    KTUndoSuppressor suppress;
    KTMemoryFile file(4096);
    {
        KTArchive ar(&file, KTArchive::store | KTArchive::bNoFlushOnDelete, kArchiveBuffer);
        ar.WriteObject(object);
        ar.Close();
    }
    // The write left the position at the end of the file; without the rewind the loading archive
    // would find nothing. The storing archive is closed and gone by now, so its buffer is in the
    // file.
    file.Seek(0, KTFile::begin);
    KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete, kArchiveBuffer);
    T* copy = ar.ReadOwnedObjectOf<T>(false);
    ar.Close();
    if (copy)
        copy->EnableUndo();
    // The copy is returned without a reference taken for the caller, which is why Assign calls
    // AddRef on what it gets.
    return copy;
}

} // namespace

void KTModelSet::CreatePreviewRenderer() {
    FreePreviewRenderer();
    g_modelRenderer = std::make_unique<CPreviewSceneRenderer>(4, 0);
}

void KTModelSet::FreePreviewRenderer() {
    g_modelRenderer.reset();
}

CPreviewSceneRenderer* KTModelSet::GetRenderer() {
    return g_modelRenderer.get();
}

// Clear tests and releases the pointers, so they must already be null from their declarations when
// this body runs.
KTModelSet::KTModelSet() {
    Clear();
}

KTModelSet::KTModelSet(const KTModelSet& other) : CAnimationSet(other) {
    Assign(other);
}

KTModelSet& KTModelSet::operator=(const KTModelSet& other) {
    if (this != &other) {
        CAnimationSet::operator=(other);
        Assign(other);
    }
    return *this;
}

KTModelSet::~KTModelSet() {
    Clear();
}

CAnimatedObject* KTModelSet::Clone() const {
    return KTNewManagedCopy(*this);
}

void KTModelSet::Clear() {
    KTUndoSuppressor suppress;
    setFlags = 0;
    // Minus one stands for counts not known, which differs from the 0 that SetModel stores when
    // there is no model.
    surfaceCount = -1;
    extraCount = -1;
    SetName(KTString());
    SetDescription(KTString());
    ReleaseObject(model);
    ReleaseObject(camera);
    FreeMaterials(materials);
    FreePreviewImages();
    SetPreviewRenderer(GetRenderer());
}

void KTModelSet::ReleasePreview() {
    Clear();
}

void KTModelSet::FreePreviewImages() {
    for (KTMemoryDIB* image : previewImages)
        delete image;
    previewImages.clear();
}

void KTModelSet::Assign(const KTModelSet& other) {
    if (this == &other)
        return;
    // Taken from this set, not from the other: both callers have run the base class copy by now,
    // and Clear is about to blank the two strings.
    const KTString name = GetName();
    const KTString description = GetDescription();
    Clear();
    {
        KTUndoSuppressor suppress;
        SetName(name);
        SetDescription(description);
    }
    surfaceCount = other.surfaceCount;
    extraCount = other.extraCount;
    // The whole tree is copied (an object's own copy leaves its children behind).
    camera = CopyThroughRecord(other.camera);
    if (camera)
        camera->AddRef();
    model = CopyThroughRecord(other.model);
    if (model)
        model->AddRef();
    setFlags = other.setFlags;
    SetPreviewRenderer(GetRenderer());
    for (const KTMemoryDIB* image : other.previewImages) {
        // Each set deletes its own images in FreePreviewImages, so sharing the pointers would free
        // them twice.
        auto* copy = new KTMemoryDIB;
        copy->CopyFrom(*image);
        previewImages.push_back(copy);
    }
    if (other.materials) {
        KTUndoSuppressor suppress;
        materials = new CMaterialList(10);
        const CNamedObjectList& from = other.materials->GetList();
        for (KTPosition pos = from.GetHeadPosition(); pos;)
            if (const auto* material = static_cast<const CMaterial*>(from.GetNext(pos)))
                materials->GetList().AddTail(material->Clone());
        // The copied tree has to use the clones in this set's list, not the other set's materials,
        // so the relinking waits until the list is full.
        if (model)
            model->RelinkMaterialsById(materials, false);
    }
}

// The arguments are only written to a record in memory and stay the caller's; the set keeps what
// it reads back. The old content goes first, so a failed read leaves the set without a model and
// with both counts 0.
void KTModelSet::SetModel(C3DObject* newModel, CCameraObject* newCamera) {
    ReleaseObject(model);
    FreeMaterials(materials);
    ReleaseObject(camera);
    if (newModel && newCamera) {
        KTMemoryFile file(4096);
        auto* read = new CMaterialList(10);
        C3DObject* readModel = nullptr;
        CCameraObject* readCamera = nullptr;
        try {
            {
                KTArchive ar(&file, KTArchive::store | KTArchive::bNoFlushOnDelete, kArchiveBuffer);
                newModel->WriteObjectFile(ar);
                ar.WriteObject(newCamera);
                ar.Close();
            }
            file.Seek(0, KTFile::begin);
            KTUndoSuppressor suppress;
            KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete, kArchiveBuffer);
            KTObject* object = C3DObject::ReadObjectFileBody(ar, read);
            // Checked before the static_cast below, which would accept an object of another class.
            // The exception ends in the handler of this same function.
            if (object && !object->IsKindOf(KT_RUNTIME_CLASS(C3DObject)))
                ThrowArchiveException(KTArchiveException::badClass);
            readModel = static_cast<C3DObject*>(object);
            readCamera = ar.ReadOwnedObjectOf<CCameraObject>(false);
            ar.Close();
        } catch (KTArchiveException* e) {
            e->Delete();
            delete readModel;
            readModel = nullptr;
            readCamera = nullptr;
        }
        // The set takes model, camera and materials together or not at all, so a model never
        // stands here without its camera.
        if (readModel && readCamera) {
            readModel->EnableUndo();
            readModel->AddRef();
            readCamera->EnableUndo();
            readCamera->AddRef();
            model = readModel;
            camera = readCamera;
            materials = read;
        } else {
            // Deleted directly, since no reference has been taken on them yet.
            delete readCamera;
            delete readModel;
            FreeMaterials(read);
        }
    }
    if (model) {
        C3DSurfaceCounter counter;
        model->CountSurfaces(counter, true);
        surfaceCount = counter.total;
        extraCount = 0;
        // Called for its effect: with a renderer at hand it replaces previewImages with the frames
        // of the new model. The set owns the returned image, so it is not deleted here.
        KTMemoryDIB* first = GetPreviewImage(0);
        (void)first; // kept among the stored images
    } else {
        surfaceCount = 0;
        extraCount = 0;
    }
}

void KTModelSet::TakeModel(C3DObject*& outModel, CMaterialList*& outMaterials) {
    if (!(GetFileFlags() & kContentLoaded))
        EnsureLoaded();
    // Only an object of exactly this class is marked as a group; objects of derived classes stay
    // as they are.
    if (model && model->GetRuntimeClass() == KT_RUNTIME_CLASS(C3DObject))
        model->SetIsGroup(true);
    // The set's reference on the model passes to the caller without a Release, and so does
    // ownership of the list. Either may be null.
    outModel = model;
    outMaterials = materials;
    model = nullptr;
    materials = nullptr;
    // The two pointers are null by now, so this frees only the camera and clears kContentLoaded,
    // which makes the next TakeModel load again.
    ReleaseContent();
}

// The preview images and the counts stay, so the gallery can go on showing the set after its
// content is dropped.
void KTModelSet::ReleaseContent() {
    ReleaseObject(model);
    ReleaseObject(camera);
    FreeMaterials(materials);
    SetFileFlags(GetFileFlags() & ~kContentLoaded);
}

void KTModelSet::NamedHook() {
    ReleaseContent();
}

uint32_t KTModelSet::GetPreviewHandle() {
    return (GetFileFlags() & kFilePathValid) ? GetCurrentFrame() : 0;
}

uint32_t KTModelSet::GetPreviewFrameCount() {
    if (!model)
        return uint32_t(previewImages.size());
    return FrameCountFor(model->GetAnimationEndTime());
}

// Renders the whole run on each call and returns the last image, which belongs to the set and
// lives until FreePreviewImages runs again. Without a renderer the stored images are left alone.
KTMemoryDIB* KTModelSet::GetPreviewImage(uint32_t) {
    CPreviewSceneRenderer* renderer = GetRenderer();
    if (!renderer || !GetPreviewRenderer())
        return nullptr;
    // Freed before the count is asked for: without a model GetPreviewFrameCount returns the number
    // of stored images, which is then 0, and nothing is rendered.
    FreePreviewImages();
    CDrawingParameters& parameters = renderer->GetDrawingParameters();
    parameters.drawFlags = (parameters.drawFlags & ~0x2u) | 0x4u;
    renderer->SetPreviewObject(model, materials, camera);
    const uint32_t count = GetPreviewFrameCount();
    for (uint32_t i = 0; i < count; ++i) {
        // At 30 frames a second, frame 15 is drawn at 0.5 when time runs in seconds, and at 15
        // when it runs in frames.
        const double t = IsAnimationTimeInSeconds() ? double(i) / GetAnimationFrameRate() : double(i);
        renderer->SetTime(t);
        if (KTMemoryDIB* image = renderer->RenderOpenGLThumbnail())
            previewImages.push_back(image);
    }
    renderer->RemovePreviewObject();
    if (model)
        model->RelinkMaterialsById(materials, true);
    return previewImages.empty() ? nullptr : previewImages.back();
}

KTMemoryDIB* KTModelSet::GetCurrentPreviewImage(uint32_t n) {
    // After a failed render fewer images are stored than the model has frames, so an index could
    // mean the wrong frame; the size test refuses that. The copy returned below is the caller's to
    // delete.
    if (previewImages.size() != GetPreviewFrameCount() || n >= previewImages.size())
        return nullptr;
    auto* copy = new KTMemoryDIB;
    copy->CopyFrom(*previewImages[n]);
    return copy;
}

bool KTModelSet::HasAnimation() const {
    return (camera && camera->HasAnimation()) || (model && model->HasAnimation());
}

bool KTModelSet::SetFilePath(const KTString& path) {
    if (!CAnimationSet::SetFilePath(path))
        return false;
    if (!(GetFileFlags() & kFilePathValid))
        return true;
    KTFile file;
    if (!file.Open(path, KTFile::modeRead | KTFile::typeBinary))
        return false;
    try {
        KTArchive ar(&file, KTArchive::load, kArchiveBuffer);
        SerializeBrief(ar);
        ar.Close();
        file.Close();
    } catch (KTArchiveException* e) {
        file.Abort();
        e->Delete();
        // With kFilePathValid cleared, GetPreviewHandle returns 0 for a set whose file could not
        // be read.
        SetFileFlags(GetFileFlags() & ~(kFilePathValid | kContentLoaded));
        return false;
    }
    // Only the brief part was read, so the content counts as not loaded and TakeModel fetches it
    // when needed.
    SetFileFlags((GetFileFlags() | kFilePathValid) & ~kContentLoaded);
    return true;
}

void KTModelSet::StoreImages(KTArchive& ar) const {
    ar.WriteCount(uint32_t(previewImages.size()));
    for (const KTMemoryDIB* image : previewImages)
        ar.WriteObject(image);
}

void KTModelSet::LoadImages(KTArchive& ar) {
    FreePreviewImages();
    const uint32_t count = ar.ReadCount();
    for (uint32_t i = 0; i < count; ++i)
        if (KTMemoryDIB* image = ar.ReadOwnedObjectOf<KTMemoryDIB>(true))
            previewImages.push_back(image);
}

// Has to read in the order in which Serialize stores, and stops after the counts, before the
// model, so a large tree costs nothing here.
void KTModelSet::SerializeBrief(KTArchive& ar) {
    if (ar.IsStoring())
        return;
    const uint32_t version = ar.ReadDWord();
    if (version != 1 && version != 2)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    CAnimationSet::Serialize(ar);
    setFlags = ar.ReadDWord();
    LoadImages(ar);
    surfaceCount = -1;
    extraCount = -1;
    if (version == 2) {
        surfaceCount = int32_t(ar.ReadDWord());
        extraCount = int32_t(ar.ReadDWord());
    }
}

void KTModelSet::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(kArchiveVersion);
        CAnimationSet::Serialize(ar);
        ar.WriteDWord(setFlags);
        StoreImages(ar);
        // An unknown count of -1 is stored as 0xFFFFFFFF and turns back into -1 through the
        // int32_t cast on reading.
        ar.WriteDWord(uint32_t(surfaceCount));
        ar.WriteDWord(uint32_t(extraCount));
        ar.WriteObject(model);
        if (materials) {
            materials->Serialize(ar);
        } else {
            // The reader expects a material list in each record, so an empty one is written to
            // keep the camera at its place.
            CMaterialList empty(10);
            empty.Serialize(ar);
        }
        ar.WriteObject(camera);
        return;
    }
    const uint32_t version = ar.ReadDWord();
    if (version != 1 && version != 2)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    // Done only after the version check, so a record with an unknown version leaves the set as it
    // was.
    Clear();
    CAnimationSet::Serialize(ar);
    setFlags = ar.ReadDWord();
    materials = new CMaterialList(10);
    LoadImages(ar);
    if (version == 2) {
        surfaceCount = int32_t(ar.ReadDWord());
        extraCount = int32_t(ar.ReadDWord());
    }
    model = ar.ReadOwnedObjectOf<C3DObject>(true);
    if (model)
        model->AddRef();
    {
        KTUndoSuppressor suppress;
        materials->Serialize(ar);
    }
    camera = ar.ReadOwnedObjectOf<CCameraObject>(true);
    if (camera)
        camera->AddRef();
}
