// The archive record of C3DObject in every version, and object files.

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTObList.h"
#include "foundation/SafeSaveFile.h"
#include "foundation/UndoManager.h"
#include "scene/C3DObject.h"
#include "scene/C3DObjectInternal.h"
#include "scene/C3DObjectSurfaces.h"
#include "scene/CMaterialList.h"

using namespace c3dobject;

namespace {

constexpr uint32_t kOpenCreate = KTFile::typeBinary | KTFile::modeCreate; // 0x8100
constexpr int kArchiveBuffer = 4096;
constexpr uint32_t kUnstoredFlags = 0x7;
constexpr const char* kModelerStateClass = "KTModelerState";

// The objects whose records are being read on this thread, outermost first: a child list that names
// one of them would close a loop.
thread_local std::vector<const C3DObject*> t_loading;

class LoadingScope {
public:
    explicit LoadingScope(const C3DObject* object) { t_loading.push_back(object); }
    ~LoadingScope() { t_loading.pop_back(); }
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;
};

bool IsBeingLoaded(const C3DObject* object) {
    return std::find(t_loading.begin(), t_loading.end(), object) != t_loading.end();
}

// A reference that the record keeps without owning: an object that this read created belongs to no one,
// so it goes back to the archive and the reference is dropped.
KTObject* ReadUnownedReference(KTArchive& ar, const KTRuntimeClass* required) {
    const uint32_t before = ar.GetEntryCount();
    KTObject* object = ar.ReadObject(required);
    if (object && ar.GetEntryCount() > before) {
        ar.DiscardLoadedObject(object);
        return nullptr;
    }
    return object;
}

bool (*g_modelerStateCheck)(const KTObject*) = nullptr;
KTObject* (*g_modelerStateCopy)(const KTObject*) = nullptr;

} // namespace

void C3DObject::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        SerializeStore(ar);
        return;
    }
    const uint32_t version = ar.ReadDWord();
    if (version < 1 || version > kArchiveVersion)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    LoadingScope scope(this);
    SerializeLoad(ar, version);
}

void C3DObject::SerializeStore(KTArchive& ar) {
    ar.WriteDWord(kArchiveVersion);
    CPreviewObject::Serialize(ar);
    ar.WriteDWord(objectFlags & ~kUnstoredFlags);
    ar.WriteObject(archivedReference);
    StoreSurfaces(surfaces, ar);
    transform->Serialize(ar);
    children->Serialize(ar);
    ar.WriteDWord(archivedWord);
    ar.WriteDouble(refractionIndex);
    ar.WriteObject(modelerState);
    ar.WriteString(backgroundImagePath);
    backgroundImageOffset.Serialize(ar);
    backgroundImageScale.Serialize(ar);
    ar.WriteDouble(backgroundImageLevel);
    ar.WriteDWord(hasBackgroundImage);
    if (hasBackgroundImage)
        backgroundImage.Serialize(ar);
}

void C3DObject::SerializeLoad(KTArchive& ar, uint32_t version) {
    CPreviewObject::Serialize(ar);
    objectFlags = ar.ReadDWord();
    archivedReference = static_cast<C3DObject*>(ReadUnownedReference(ar, KT_RUNTIME_CLASS(C3DObject)));
    if (version == 1) {
        shadingExponent = ar.ReadDouble();
        legacyClipFlag = ReadUnownedReference(ar, KT_RUNTIME_CLASS(C3DObject)) != nullptr ? 1u : 0u;
        // A list that is read and dropped: the objects it alone brought in go back to the archive.
        const uint32_t before = ar.GetEntryCount();
        KTObList dropped;
        dropped.Serialize(ar);
        for (KTPosition pos = dropped.GetHeadPosition(); pos;) {
            KTObject* object = dropped.GetNext(pos);
            for (uint32_t i = before; i < ar.GetEntryCount(); ++i)
                if (ar.GetLoadedObject(i) == object) {
                    ar.DiscardLoadedObject(object);
                    break;
                }
        }
        refractionFactor = ar.ReadDouble();
        attenuationRange = ar.ReadDouble();
        attenuationExponent = ar.ReadDouble();
        refractionIndex = ar.ReadDouble();
    }
    LoadSurfaces(ar);
    transform->Serialize(ar);
    LoadChildren(ar);
    if (version <= 2) {
        archivedWord = 0;
        reserved1 = 0;
        return;
    }
    reserved1 = 0;
    archivedWord = ar.ReadDWord();
    if (version == 3)
        return;
    refractionIndex = ar.ReadDouble();
    if (version == 5) {
        const KTRuntimeClass* cls = FindRuntimeClass(kModelerStateClass);
        KTObject* state = modelerState ? modelerState : (cls ? cls->CreateObject() : nullptr);
        if (!state)
            ThrowArchiveException(KTArchiveException::badClass, ar.m_strFileName);
        modelerState = state;
        state->Serialize(ar);
        // A state that was not marked as saved is dropped.
        if (!KeepsLoadedModelerState(state)) {
            delete modelerState;
            modelerState = nullptr;
        }
        return;
    }
    if (version >= 6) {
        const KTRuntimeClass* cls = FindRuntimeClass(kModelerStateClass);
        KTObject* state = ar.ReadOwnedObject(cls, true);
        if (state && (!cls || std::strcmp(state->GetRuntimeClass()->m_className, kModelerStateClass) != 0)) {
            ar.DiscardLoadedObject(state);
            ThrowArchiveException(KTArchiveException::badClass, ar.m_strFileName);
        }
        SetModelerState(state);
    }
    if (version < 7)
        return;
    ar.ReadString(backgroundImagePath);
    backgroundImageOffset.Serialize(ar);
    backgroundImageScale.Serialize(ar);
    backgroundImageLevel = ar.ReadDouble();
    hasBackgroundImage = ar.ReadDWord();
    if (hasBackgroundImage)
        backgroundImage.Serialize(ar);
}

void C3DObject::SetModelerStateCheck(bool (*check)(const KTObject*)) {
    g_modelerStateCheck = check;
}

void C3DObject::SetModelerStateCopy(KTObject* (*copy)(const KTObject*)) {
    g_modelerStateCopy = copy;
}

KTObject* C3DObject::CopyModelerState(const KTObject* state) {
    return state && g_modelerStateCopy ? g_modelerStateCopy(state) : nullptr;
}

bool C3DObject::KeepsLoadedModelerState(const KTObject* state) {
    return !g_modelerStateCheck || g_modelerStateCheck(state);
}

void C3DObject::LoadChildren(KTArchive& ar) {
    LoadObjectList(ar, *children);
}

void C3DObject::LoadObjectList(KTArchive& ar, C3DObjectList& list) {
    LoadingScope scope(this);
    const uint32_t count = ar.ReadCount();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t before = ar.GetEntryCount();
        auto* child = static_cast<C3DObject*>(ar.ReadObject(KT_RUNTIME_CLASS(C3DObject)));
        if (!child)
            continue;
        if (ar.GetEntryCount() == before) {
            // A reference to an object read before: the same child named again is dropped; the object
            // itself or one whose record holds this one, and an object with another parent, are refused.
            if (child->parent == this && list.Find(child))
                continue;
            if (child == this || IsBeingLoaded(child) || IsSelfOrDescendantOf(child) || child->parent)
                ThrowArchiveException(KTArchiveException::badIndex, ar.m_strFileName);
        }
        list.AddTail(child);
        child->SetParent(this);
    }
}

// --- Object files

CMaterialList* C3DObject::GetSceneMaterialList() {
    return nullptr;
}

int C3DObject::WriteObjectFile(KTArchive& ar) {
    C3DObject* scene = GetScene();
    if (scene && parent != scene) {
        C3DObject* oldParent = parent;
        ReparentKeepingAnimation(scene, nullptr, true, false);
        try {
            ar.WriteObject(this);
        } catch (...) {
            ReparentKeepingAnimation(oldParent, nullptr, true, false);
            throw;
        }
        ReparentKeepingAnimation(oldParent, nullptr, true, false);
    } else {
        ar.WriteObject(this);
    }
    // Outside a scene there are no materials to carry: the file holds an empty list.
    CMaterialList* materials = scene ? scene->GetSceneMaterialList() : nullptr;
    if (materials) {
        materials->Serialize(ar);
    } else {
        CMaterialList empty(10);
        empty.Serialize(ar);
    }
    return 1;
}

bool C3DObject::SaveToFile(const KTString& path) {
    if (path.IsEmpty())
        return false;
    SafeSaveFile file;
    if (!file.Open(path, kOpenCreate))
        return false;
    try {
        KTArchive ar(&file, KTArchive::store | KTArchive::bNoFlushOnDelete, kArchiveBuffer);
        WriteObjectFile(ar);
        ar.Close();
        file.Close();
    } catch (KTArchiveException* e) {
        file.Abort();
        e->Delete();
        return false;
    }
    return true;
}

KTObject* C3DObject::ReadObjectFileBody(KTArchive& ar, CMaterialList* materials) {
    KTObject* object = ar.ReadObject(nullptr);
    // The materials go into a list of their own first, so that a file cut short leaves the caller's
    // list as it was.
    CMaterialList read(10);
    try {
        KTUndoSuppressor suppress;
        read.Serialize(ar);
    } catch (...) {
        ar.DiscardLoadedObject(object);
        throw;
    }
    if (materials) {
        CNamedObjectList& from = read.GetList();
        for (KTPosition pos = from.GetHeadPosition(); pos;)
            materials->GetList().AddTail(from.GetNext(pos));
    }
    return object;
}
