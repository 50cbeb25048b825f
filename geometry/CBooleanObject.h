#pragma once
// CBooleanObject: a composite whose mesh is the union, intersection or difference of its first two
// members, rebuilt whenever the operation, a member or a member's placement changes. Each face
// keeps the surface, smoothing and texture settings of the member triangle it came from.

#include <cstdint>

#include "geometry/CCompositeObject.h"

class CBooleanObject : public CCompositeObject {
    KT_DECLARE_SERIAL(CBooleanObject)
public:
    static constexpr uint32_t kArchiveVersion = 1;
    // Flags.
    static constexpr uint32_t kAddingOperand = 0x1;
    // Operations.
    enum Operation : int32_t {
        opIntersection = 0,
        opUnion = 1,
        opFirstMinusSecond = 2,
        opSecondMinusFirst = 3
    };
    // Undo and change codes.
    enum BooleanChangeCode : int {
        changeOperation = 4300,
        changeMoveObjects = 4301,
        changeMemberAdded = 4302,
    };
    // String resources: the member name formats (the member's name as argument) and the default name.
    static constexpr uint32_t kFirstMemberNameId = 21249;
    static constexpr uint32_t kSecondMemberNameId = 21250;
    static constexpr uint32_t kDefaultNameId = 21517;

    CBooleanObject() = default;
    // The composite's copy, with flags, operation and move-objects switch.
    CBooleanObject(const CBooleanObject& other);
    CBooleanObject& operator=(const CBooleanObject&) = delete;
    ~CBooleanObject() override;

    // Version 1, the composite record, flags, operation, move objects. The mesh comes back from the
    // stored geometry; the object listens to its members and their transforms again.
    void Serialize(KTArchive& ar) override;
    void FreeUndoRecord(KTUndoData* record) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    CAnimatedObject* Clone() const override;
    // While an operand is being added the object becomes a member instead (null).
    KTPosition AddChild(C3DObject* child) override;
    uint32_t GetDefaultNameId() const override;
    int RemoveChild(C3DObject* child, int option) override;
    // The rebuild: the operation of the first two members into the object's own mesh.
    int BuildGeometry() override;
    // Members take the member name formats; a third replaces the second. No rebuild.
    KTPosition AddMember(C3DObject* object) override;
    bool RemoveMember(C3DObject* object) override;
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;
    // The surfaces the rebuild appended link to the operands' surfaces (first operand's first), then the
    // composite's relinking.
    void RelinkMaterialsToScene() override;

    // The i-th member when it is a mesh, else null.
    CMeshObject* GetOperand(int i) const;
    int32_t GetOperation() const { return operation; }
    void SetOperation(int32_t value);
    bool GetMoveObjects() const { return moveObjects != 0; }
    void SetMoveObjects(bool value);
    uint32_t GetFlags() const { return flags; }
    // The option word a new boolean object of the shell starts with (nothing recorded).
    void SetOptionWord(uint32_t word) { flags = word; }
    // Puts the object (or a copy, with the move-objects switch off) into the boolean object, keeping
    // its animated placement, and rebuilds.
    void AddOperand(C3DObject* object);

private:
    // A converted object writes the mesh record with its members' surfaces in place of its own.
    void StoreConvertedRecord(KTArchive& ar);
    void Listen(C3DObject* object, bool on);
    void ApplyRecord(KTUndoData* record);

    uint32_t flags = 0;
    int32_t operation = opUnion;
    int32_t moveObjects = 1;
};
