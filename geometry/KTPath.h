#pragma once
// KTPath: the base of every outline path — a named, animated, undoable object with a tag word, a
// cached length and the path interface (bounds, length, evaluation at a fraction of the length,
// validity as an outline, conversion to a bezier path, flattening, scaling and translation) with
// neutral defaults. KTPathList is the undoable list of paths that outlines are made of.

#include <cstdint>

#include "foundation/CVector.h"
#include "scene/CNamedObject.h"
#include "scene/CNamedObjectList.h"

class CBezierPath;
class KTPathVertexArray;

class KTPath : public CNamedObject {
    KT_DECLARE_SERIAL(KTPath)
public:
    KTPath() = default;
    KTPath(const KTPath& other);
    KTPath& operator=(const KTPath& other);
    ~KTPath() override;

    // Version 1, the named-object record, the tag, the length.
    void Serialize(KTArchive& ar) override;
    // A path applies no undo record itself.
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    // The named object's reset slot: the path's own Reset, which keeps the strings.
    void ReleasePreview() override { Reset(); }
    // Tag -1 and length 0.
    virtual void Reset();

    virtual void GetBounds(CVector& minimum, CVector& maximum);
    virtual void UpdateLength();
    virtual CVector GetPointAtFraction(double f);
    virtual CVector GetUniformPointAtFraction(double f);
    virtual CVector GetSwappedTangentAtFraction(double f);
    virtual CVector GetUniformSwappedTangentAtFraction(double f);
    double GetLength() const { return m_length; }
    virtual CVector GetTangentAtFraction(double f);
    virtual CVector GetUniformTangentAtFraction(double f);
    virtual bool IsValidOutline(bool requireClosed);
    // A bezier path of the same shape owned by the caller, or null.
    virtual CBezierPath* CreateBezierPath();
    // Flattens the path into the array; the number reported by the path (0: nothing appended).
    virtual int AppendVertices(KTPathVertexArray& vertices, int detail);
    virtual void ScaleUniform(double factor);
    virtual void Translate(const CVector& offset);
    // Draws the path into the current GL context, relative to its start point and scaled per axis;
    // reverse swaps the colours and the direction marks. 1 (a path of its own draws nothing).
    virtual int Draw(bool reverse, bool uniform, const CVector& scale);

    int32_t GetTag() const { return m_tag; }
    void SetTag(int32_t tag) { m_tag = tag; }

protected:
    void SetCachedLength(double length) { m_length = length; }

private:
    int32_t m_tag = -1;
    double m_length = 0.0;
};

class KTPathList : public CNamedObjectList {
public:
    // Outlines pass 10 nodes per block.
    explicit KTPathList(int blockSize = 10) : CNamedObjectList(blockSize) {}
    KTPathList(const KTPathList& other) : CNamedObjectList(other) {}
    KTPathList& operator=(const KTPathList& other) = default;
    // Removes and releases every path with recording suppressed.
    ~KTPathList() override;

    const KTRuntimeClass* GetElementClass() const override;
    KTPath* GetPath(KTPosition pos) const { return static_cast<KTPath*>(GetAt(pos)); }
};
