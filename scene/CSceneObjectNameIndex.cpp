/*
 * Answers name lookups and numbered-name questions from maps that one walk of the tree fills in
 * the constructor. The walk gives each object below the root a rank, and each text leads to a set
 * of rank and object pairs, so the first pair is the object a search would meet first. Rename
 * changes the object and the maps together, and a text that loses its last holder can lower the
 * stored counter of the bases it numbers. Objects are held as plain pointers, so they must stay
 * alive while the index is used.
 */
#include "scene/CSceneObjectNameIndex.h"

#include "scene/C3DObject.h"
#include "scene/C3DObjectInternal.h"
#include "scene/CNamedObjectList.h"

#include <cstring>

namespace {

// The counter whose numbered name ("%s%.2u") is the text with the given prefix length; 0 when none.
unsigned NumberedCounter(const std::string& text, size_t prefix) {
    const size_t digits = text.size() - prefix;
    // Follows what the format prints: two digits at least, and a leading zero only in a two-digit
    // number. With prefix 3, "Box07" gives 7, while "Box7" and "Box007" give 0. The limit of nine
    // digits keeps the sum within 32 bits.
    if (digits < 2 || digits > 9 || (digits > 2 && text[prefix] == '0'))
        return 0;
    unsigned counter = 0;
    for (size_t i = prefix; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        counter = counter * 10 + unsigned(text[i] - '0');
    }
    return counter;
}

} // namespace

CSceneObjectNameIndex::CSceneObjectNameIndex(C3DObject* scene) {
    if (scene)
        Walk(scene);
}

// The order FindChild searches in: below each child first, child by child, then the children
// themselves; an object met twice keeps its first place.
void CSceneObjectNameIndex::Walk(C3DObject* node) {
    const C3DObjectList* children = node->GetChildren();
    if (!children || children->IsEmpty())
        return;
    c3dobject::EachChild(children, [this](C3DObject* child) { Walk(child); });
    c3dobject::EachChild(children, [this](C3DObject* child) {
        const auto [at, added] = m_ranks.emplace(child, m_nextRank);
        if (!added)
            return;
        ++m_nextRank;
        const std::string description = child->GetDescription().GetString();
        const std::string name = child->GetName().GetString();
        Add(description, at->second, child);
        if (name != description)
            Add(name, at->second, child);
    });
}

void CSceneObjectNameIndex::Add(const std::string& text, uint32_t rank, C3DObject* object) {
    // The set sorts by rank first, and a pair already present is not added again, so Rename may
    // pass the same text twice.
    m_holders[text].emplace(rank, object);
}

void CSceneObjectNameIndex::Remove(const std::string& text, uint32_t rank, C3DObject* object) {
    const auto found = m_holders.find(text);
    if (found == m_holders.end())
        return;
    found->second.erase({rank, object});
    if (!found->second.empty())
        return;
    // An empty set must not stay in the map, because Find takes the first element without a test.
    m_holders.erase(found);
    // The name is free again: a base it numbers may have a free counter below the one kept.
    size_t digitsFrom = text.size();
    while (digitsFrom > 0 && text[digitsFrom - 1] >= '0' && text[digitsFrom - 1] <= '9')
        --digitsFrom;
    // Each split that leaves two or more digits is tried, since a base may itself end in digits:
    // "Box112" is number 112 of "Box" and number 12 of "Box1".
    for (size_t prefix = digitsFrom; prefix + 2 <= text.size(); ++prefix) {
        const unsigned counter = NumberedCounter(text, prefix);
        if (counter == 0)
            continue;
        const auto hint = m_firstUntaken.find(text.substr(0, prefix));
        if (hint != m_firstUntaken.end() && counter < hint->second)
            hint->second = counter;
    }
}

C3DObject* CSceneObjectNameIndex::Find(const char* name) const {
    const auto found = m_holders.find(name ? name : "");
    return found == m_holders.end() ? nullptr : found->second.begin()->second;
}

void CSceneObjectNameIndex::Rename(C3DObject* object, const KTString& name) {
    const auto ranked = m_ranks.find(object);
    // An object the walk did not meet is renamed without entering the index.
    if (ranked == m_ranks.end()) {
        object->SetDescription(name);
        object->SetName(name);
        return;
    }
    const uint32_t rank = ranked->second;
    const std::string oldDescription = object->GetDescription().GetString();
    const std::string oldName = object->GetName().GetString();
    object->SetDescription(name);
    object->SetName(name);
    // Read back after setting, so that the index holds what the getters now return.
    const std::string description = object->GetDescription().GetString();
    const std::string newName = object->GetName().GetString();
    // Added before the old entries go, so that a name kept is never seen free.
    Add(description, rank, object);
    Add(newName, rank, object);
    if (oldDescription != description && oldDescription != newName)
        Remove(oldDescription, rank, object);
    if (oldName != description && oldName != newName)
        Remove(oldName, rank, object);
}

unsigned CSceneObjectNameIndex::CounterOf(const KTString& text, const KTString& base) {
    const size_t prefix = std::strlen(base.GetString());
    const char* whole = text.GetString();
    if (std::strncmp(whole, base.GetString(), prefix) != 0)
        return 0;
    return NumberedCounter(whole, prefix);
}

unsigned CSceneObjectNameIndex::GetFirstUntakenCounter(const KTString& base) const {
    const auto found = m_firstUntaken.find(base.GetString());
    return found == m_firstUntaken.end() ? 1u : found->second;
}

void CSceneObjectNameIndex::SetFirstUntakenCounter(const KTString& base, unsigned counter) {
    m_firstUntaken[base.GetString()] = counter;
}
