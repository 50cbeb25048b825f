// Export names: short, punctuation-free names, unique across the scene, for objects, system lights and
// materials.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "materials/CMaterial.h"
#include "scene/C3DObjectInternal.h"
#include "scene/CMaterialList.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSceneObject.h"

using namespace c3dobject;

namespace {

constexpr int kNumberedAttempts = 100;
constexpr int kRandomAttempts = 1000;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

KTString Trimmed(const KTString& text) {
    KTString trimmed = text;
    trimmed.TrimLeft();
    trimmed.TrimRight();
    return trimmed;
}

// The name shortened to the limit: zeros that do not follow a digit go first, then the middle.
KTString Shortened(const KTString& text, int limit) {
    if (text.GetLength() <= limit)
        return text;
    KTString kept;
    for (int i = 0; i < text.GetLength(); ++i)
        if (!(text[i] == '0' && i >= 2 && !IsDigit(text[i - 1])))
            kept += text[i];
    if (kept.GetLength() <= limit)
        return kept;
    const int head = limit / 2;
    return kept.Left(head) + kept.Right(limit - head);
}

// prefix followed by the counter as "%.2d" writes it.
KTString Numbered(const KTString& prefix, int counter) {
    KTString name;
    if (counter < 0 || counter > 99) {
        name.Format("%s%.2d", prefix.GetString(), counter);
        return name;
    }
    const int length = int(std::strlen(prefix.GetString()));
    char* chars = name.GetBufferSetLength(length + 2);
    std::copy(prefix.GetString(), prefix.GetString() + length, chars);
    chars[length] = char('0' + counter / 10);
    chars[length + 1] = char('0' + counter % 10);
    return name;
}

// Names as the tree walk compares them: up to the first zero character.
std::string_view Key(const KTString& name) {
    return std::string_view(name.GetString());
}

struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
};

// A count per name in one open-addressed table holding the names shared, not copied; a look-up that
// finds nothing compares hashes only.
class NameCounts {
public:
    NameCounts() : m_slots(64) {}
    // Room for names names without growing.
    void Reserve(size_t names) {
        size_t size = m_slots.size();
        while (size < 2 * names + 2)
            size *= 2;
        if (size > m_slots.size())
            Resize(size);
    }
    int Get(const KTString& name) const {
        const std::string_view key = Key(name);
        const Slot& slot = m_slots[Probe(key, Hash(key))];
        return slot.hash ? slot.count : 0;
    }
    void Add(const KTString& name, int step) {
        const std::string_view key = Key(name);
        const uint64_t hash = Hash(key);
        Slot& slot = m_slots[Probe(key, hash)];
        if (slot.hash) {
            slot.count += step;
            return;
        }
        slot = {hash, name, step};
        if (++m_used * 2 > m_slots.size())
            Resize(m_slots.size() * 2);
    }

private:
    struct Slot {
        uint64_t hash = 0; // 0: empty
        KTString name;
        int count = 0;
    };
    static uint64_t Hash(std::string_view key) {
        uint64_t hash = 14695981039346656037ull;
        for (const char c : key)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return hash | 1;
    }
    // The slot holding key, or the empty one where it would go.
    size_t Probe(std::string_view key, uint64_t hash) const {
        const size_t mask = m_slots.size() - 1;
        for (size_t at = size_t(hash ^ (hash >> 29)) & mask;; at = (at + 1) & mask) {
            const Slot& slot = m_slots[at];
            if (!slot.hash || (slot.hash == hash && Key(slot.name) == key))
                return at;
        }
    }
    void Resize(size_t size) {
        std::vector<Slot> old(size);
        old.swap(m_slots);
        for (Slot& slot : old)
            if (slot.hash)
                m_slots[Probe(Key(slot.name), slot.hash)] = std::move(slot);
    }
    std::vector<Slot> m_slots;
    size_t m_used = 0;
};

template <class Value> using NameMap = std::unordered_map<std::string, Value, KeyHash, std::equal_to<>>;

CSceneObject* SceneOf(C3DObject* object) {
    if (IsSceneObject(object))
        return static_cast<CSceneObject*>(object);
    return static_cast<CSceneObject*>(object->GetScene());
}

// The export names held by the scene's objects and lights, counted, while MakeExportNames runs: a name's
// test is then a look-up where it walked the whole tree. Names change only through Rename meanwhile.
class ExportNameIndex {
public:
    // With clear, the objects' names are cleared as they are counted (one walk instead of two).
    ExportNameIndex(CSceneObject* scene, bool clear) : m_scene(scene) {
        EachChild(scene->GetChildren(), [&](C3DObject* child) { AddTree(child, clear); });
        // Each object may take a name of its own.
        m_counts.Reserve(m_objects);
        for (const C3DObjectList* list : {scene->GetSystemLightList(), scene->GetLightList()})
            EachChild(list, [&](C3DObject* light) { m_counts.Add(light->GetIdentifierName(), 1); });
    }
    const CSceneObject* Scene() const { return m_scene; }
    bool Taken(const KTString& name) const { return m_counts.Get(name) > 0; }
    void Rename(C3DObject* object, const KTString& name) {
        // A name given up may free a counter that a run counts as taken.
        if (!object->GetIdentifierName().IsEmpty())
            m_runs.clear();
        m_counts.Add(object->GetIdentifierName(), -1);
        object->SetIdentifierName(name);
        m_counts.Add(name, 1);
    }
    // Numbered names are only taken while the names are made, so the counters of a prefix found taken
    // stay taken: a run [from, to) of them is kept per prefix, and a search skips it.
    int SkipTaken(const KTString& prefix, int counter) const {
        const auto it = m_runs.find(Key(prefix));
        return it != m_runs.end() && counter >= it->second.first && counter < it->second.second
                   ? it->second.second
                   : counter;
    }
    void NoteTaken(const KTString& prefix, int from, int to) {
        if (from >= to)
            return;
        const auto found = m_runs.find(Key(prefix));
        if (found == m_runs.end()) {
            m_runs.try_emplace(std::string(Key(prefix)), from, to);
            return;
        }
        auto& run = found->second;
        if (from <= run.second && to >= run.first)
            run = {std::min(run.first, from), std::max(run.second, to)};
        else
            run = {from, to};
    }

private:
    void AddTree(C3DObject* object, bool clear) {
        ++m_objects;
        if (clear)
            object->SetIdentifierName(KTString());
        m_counts.Add(object->GetIdentifierName(), 1);
        EachChild(object->GetChildren(), [&](C3DObject* child) { AddTree(child, clear); });
    }
    CSceneObject* m_scene;
    NameCounts m_counts;
    size_t m_objects = 0;
    NameMap<std::pair<int, int>> m_runs;
};

thread_local ExportNameIndex* t_objectNames = nullptr;

void ClearNames(C3DObject* object) {
    object->SetIdentifierName(KTString());
    EachChild(object->GetChildren(), [](C3DObject* child) { ClearNames(child); });
}

void NameTree(CSceneObject* scene, C3DObject* object, int limit, const KTString& forbidden) {
    KTString candidate = CNamedObject::StripCharacters(Trimmed(object->GetName()), forbidden);
    candidate = Shortened(candidate, limit);
    if (candidate.IsEmpty())
        candidate = CNamedObject::MakeRandomName("Obj", limit, forbidden);
    t_objectNames->Rename(object, scene->MakeUniqueExportName(candidate, limit, forbidden, false));
    EachChild(object->GetChildren(), [&](C3DObject* child) { NameTree(scene, child, limit, forbidden); });
}

template <class F> void EachListed(const CNamedObjectList& list, F f) {
    for (KTPosition pos = list.GetHeadPosition(); pos;)
        if (auto* object = static_cast<CNamedObject*>(list.GetNext(pos)))
            f(object);
}

} // namespace

void C3DObject::MakeExportNames(int limit, const KTString& forbidden, C3DObject* object) {
    CSceneObject* scene = SceneOf(this);
    if (!scene)
        return;
    // Names left from an earlier export would clash with the objects that hold them. Naming the whole
    // scene, the index clears them as it counts.
    const bool wholeScene = !object && scene == this;
    if (!wholeScene)
        ClearExportNames(object);
    ExportNameIndex names(scene, wholeScene);
    struct Active {
        ExportNameIndex* previous;
        ~Active() { t_objectNames = previous; }
    } active{t_objectNames};
    t_objectNames = &names;
    if (object) {
        NameTree(scene, object, limit, forbidden);
        return;
    }
    EachChild(GetChildren(), [&](C3DObject* child) { NameTree(scene, child, limit, forbidden); });
}

void C3DObject::ClearExportNames(C3DObject* object) {
    if (object) {
        ClearNames(object);
        return;
    }
    EachChild(GetChildren(), [](C3DObject* child) { ClearNames(child); });
}

void CSceneObject::MakeMaterialExportNames(int limit, const KTString& forbidden) {
    const CNamedObjectList& list = materials->GetList();
    EachListed(list, [](CNamedObject* material) { material->SetIdentifierName(KTString()); });
    EachListed(list, [&](CNamedObject* material) {
        KTString candidate = CNamedObject::StripCharacters(Trimmed(material->GetName()), forbidden);
        candidate = Shortened(candidate, limit);
        if (candidate.IsEmpty())
            candidate = CNamedObject::MakeRandomName("Mat", limit, forbidden);
        material->SetIdentifierName(MakeUniqueExportName(candidate, limit, forbidden, true));
    });
}

void CSceneObject::NameSystemLightsForExport(int limit, const KTString& forbidden) {
    ClearSystemLightExportNames();
    EachListed(*systemLights, [&](CNamedObject* light) {
        light->SetIdentifierName(MakeUniqueExportName("TrackBall", limit, forbidden, false));
    });
}

void CSceneObject::ClearSystemLightExportNames() {
    EachListed(*systemLights, [](CNamedObject* light) { light->SetIdentifierName(KTString()); });
}

bool CSceneObject::IsExportNameTaken(const KTString& name, bool forMaterials) {
    if (!forMaterials && t_objectNames && t_objectNames->Scene() == this)
        return t_objectNames->Taken(name);
    const char* text = name.GetString();
    if (forMaterials)
        return FindMaterialByName(text, true) != nullptr;
    return FindChild(text, true) != nullptr || FindLight(text, true) != nullptr;
}

KTString CSceneObject::MakeUniqueExportName(const KTString& base, int limit, const KTString& forbidden,
                                            bool forMaterials) {
    if (!IsExportNameTaken(base, forMaterials))
        return base;
    // A run of digits at the end (never the first character) is the counter to go on from.
    int runStart = base.GetLength();
    while (runStart > 1 && IsDigit(base[runStart - 1]))
        --runStart;
    KTString stem = base;
    int counter = 0;
    if (runStart < base.GetLength()) {
        counter = std::atoi(base.Mid(runStart).GetString());
        stem = base.Left(runStart);
    }
    const int keep = limit > 2 ? limit - 2 : 0;
    const KTString prefix = stem.Left(keep);
    ExportNameIndex* names =
        !forMaterials && t_objectNames && t_objectNames->Scene() == this ? t_objectNames : nullptr;
    const int first = counter;
    KTString candidate = base;
    for (; counter < kNumberedAttempts; ++counter) {
        if (names && (counter = names->SkipTaken(prefix, counter)) >= kNumberedAttempts)
            break;
        candidate = Numbered(prefix, counter);
        if (!IsExportNameTaken(candidate, forMaterials)) {
            if (names)
                names->NoteTaken(prefix, first, counter);
            return candidate;
        }
    }
    if (names && first < kNumberedAttempts) {
        names->NoteTaken(prefix, first, kNumberedAttempts);
        // The random names start from the last numbered name, as when each was tried.
        candidate = Numbered(prefix, kNumberedAttempts - 1);
    }
    for (int attempt = 0; attempt < kRandomAttempts; ++attempt) {
        candidate = CNamedObject::MakeRandomName(candidate.Left(3), limit, forbidden);
        if (!IsExportNameTaken(candidate, forMaterials))
            return candidate;
    }
    // The last resort goes on counting until the name is free.
    for (int number = 101;; ++number) {
        candidate.Format("Object%d", number);
        if (!IsExportNameTaken(candidate, forMaterials))
            return candidate;
    }
}
