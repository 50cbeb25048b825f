#pragma once
// CNamedNamedObjectList: a list that is itself a named object, so that a gallery category has a name, a
// description and undo support like any gallery item. The base of the category lists (materials,
// environments, animation sets). The list part is reached through GetList(); its undo records and
// references count for the whole object.

#include "scene/CNamedObject.h"
#include "scene/CNamedObjectList.h"

class CNamedNamedObjectList : public CNamedObject {
public:
    explicit CNamedNamedObjectList(int blockSize = 32);
    // The named part copied; the list shares the other's entries.
    CNamedNamedObjectList(const CNamedNamedObjectList& other);
    // The named assignment and a deep copy of the list.
    CNamedNamedObjectList& operator=(const CNamedNamedObjectList& other);
    // Removes every entry with recording suppressed.
    ~CNamedNamedObjectList() override;

    // A copy made by the copying constructor, not made managed.
    CAnimatedObject* Clone() const override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    void AddRef() override;

    // Unless other is this list: the entries released, the other's description copied, a clone of each
    // of the other's entries appended.
    void CopyCategory(const CNamedNamedObjectList& other);

    CNamedObjectList& GetList() { return m_entries; }
    const CNamedObjectList& GetList() const { return m_entries; }
    // The class the entries are of.
    virtual const KTRuntimeClass* GetEntryClass() const;

private:
    class Entries : public CNamedObjectList {
    public:
        Entries(CNamedNamedObjectList* owner, int blockSize) : CNamedObjectList(blockSize), m_owner(owner) {}
        void AddRef() override { m_owner->AddRef(); }
        void Release() override { m_owner->Release(); }
        const KTRuntimeClass* GetElementClass() const override { return m_owner->GetEntryClass(); }

    private:
        CNamedNamedObjectList* m_owner;
    };

    Entries m_entries;
};
