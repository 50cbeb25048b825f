#pragma once
// KTCompositeCloneObject: the clone of a composite object. Besides the source it keeps the source's
// member list alive and draws the source's members (through the source's child drawing) at the
// clone's place.

#include <cstdint>

#include "scene/KTCloneObject.h"

class C3DObjectList;

class KTCompositeCloneObject : public KTCloneObject {
    KT_DECLARE_SERIAL(KTCompositeCloneObject)
public:
    static constexpr uint32_t kArchiveVersion = 1;

    KTCompositeCloneObject() = default;
    KTCompositeCloneObject(const KTCompositeCloneObject&) = delete;
    KTCompositeCloneObject& operator=(const KTCompositeCloneObject&) = delete;
    ~KTCompositeCloneObject() override;

    // Version 1, then the clone's record; the member list is not stored.
    void Serialize(KTArchive& ar) override;
    // The clone's children, then the source's children and members.
    bool DrawChildren(CDrawingParameters* parameters) override;
    // The clone's binding, then a reference to the member list of a composite source (dropped when
    // the source is not a composite or is unbound).
    bool SetSource(C3DObject* object, CSceneObject* scene) override;

    C3DObjectList* GetSourceMembers() const { return m_members; }

private:
    void HoldMembers(C3DObjectList* members);

    C3DObjectList* m_members = nullptr;
};
