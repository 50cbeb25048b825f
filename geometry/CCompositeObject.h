#pragma once
// CCompositeObject: a mesh object that also holds a list of member objects. The members have the
// composite as their parent but are not in its child list: they live in the member list, are stored
// with the composite and are drawn after its children. The composite's own mesh is whatever its
// BuildGeometry makes; the boolean object builds it from its members.

#include <cstdint>

#include "geometry/CMeshObject.h"

class CCompositeObject : public CMeshObject {
    KT_DECLARE_SERIAL(CCompositeObject)
public:
    static constexpr uint32_t kArchiveVersion = 1;

    CCompositeObject();
    // The mesh part and the reserved word; an empty member list of its own.
    CCompositeObject(const CCompositeObject& other);
    CCompositeObject& operator=(const CCompositeObject&) = delete;
    ~CCompositeObject() override;

    // Version 1, the mesh record, the reserved word, the member list. A composite converted into a
    // plain mesh writes the mesh record alone. Loading refuses a member list that names the
    // composite, one of its ancestors or an object with another parent.
    void Serialize(KTArchive& ar) override;
    // Changes of the member list: a member put (back) into it points here, the change goes to the
    // parent and to the composite's listeners as a child change. Others go to the mesh.
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;
    // The table is not used: the composite and its members relink to the scene.
    void RelinkMaterialsById(CMaterialList* materials, bool newIdentity) override;
    // The object's own surfaces (the draw list is the members' business), then every member's.
    void RelinkMaterialsToScene() override;
    // The ordinary children, then every member in list order (a selected member of a marked composite
    // evaluated at the composite's time first); false as soon as one drawing fails.
    bool DrawChildren(CDrawingParameters* parameters) override;

    // The object becomes a member: detached from its parent keeping its placement, pointed here,
    // appended (recorded) and rebuilt. Null, and nothing done, when its parent is already the
    // composite, or when it is the composite or one of its ancestors.
    virtual KTPosition AddMember(C3DObject* object);
    virtual bool HasMember(const C3DObject* object) const;
    // Takes a member out (recorded), clearing its parent and its member flag, and rebuilds it. False
    // when the object's parent is not the composite or it is not in the list.
    virtual bool RemoveMember(C3DObject* object);

    C3DObjectList* GetMembers() const { return members; }
    int GetMemberCount() const;
    C3DObject* GetMemberAt(int index) const;
    uint32_t GetReservedWord() const { return reservedWord; }

protected:
    // Rebuilds the object's geometry when it is a mesh.
    static void RebuildObject(C3DObject* object);

    uint32_t reservedWord = 0;
    C3DObjectList* members = nullptr;

private:
    void CreateMemberList();
};
