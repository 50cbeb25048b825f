#pragma once
// An index of the names of the objects below a scene, for naming many objects in a row: FindChild and
// MakeUniqueName answered without a walk of the whole tree per candidate name. The index holds the
// tree as it was built; it stays current through its own Rename while the tree keeps its shape (no
// object added, removed or moved, no name changed otherwise).

#include "foundation/KTString.h"

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

class C3DObject;

class CSceneObjectNameIndex {
public:
    explicit CSceneObjectNameIndex(C3DObject* scene);
    CSceneObjectNameIndex(const CSceneObjectNameIndex&) = delete;
    CSceneObjectNameIndex& operator=(const CSceneObjectNameIndex&) = delete;

    // What scene->FindChild(name, false) finds: the first object of its walk whose description or name
    // is the text; null when none.
    C3DObject* Find(const char* name) const;
    // Gives the object the text as description and name, the index following.
    void Rename(C3DObject* object, const KTString& name);

    // The first counter of the base's numbered names not known to be taken (every smaller one is).
    unsigned GetFirstUntakenCounter(const KTString& base) const;
    // Every counter of the base's numbered names below the given one is taken.
    void SetFirstUntakenCounter(const KTString& base, unsigned counter);
    // The counter whose numbered name ("%s%.2u") of the base the text is; 0 when it is none.
    static unsigned CounterOf(const KTString& text, const KTString& base);

private:
    using Holders = std::set<std::pair<uint32_t, C3DObject*>>;

    void Walk(C3DObject* node);
    void Add(const std::string& text, uint32_t rank, C3DObject* object);
    void Remove(const std::string& text, uint32_t rank, C3DObject* object);

    std::unordered_map<std::string, Holders> m_holders;
    std::unordered_map<const C3DObject*, uint32_t> m_ranks;
    std::unordered_map<std::string, unsigned> m_firstUntaken;
    uint32_t m_nextRank = 0;
};
