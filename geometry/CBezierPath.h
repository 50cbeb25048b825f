#pragma once
// CBezierPath: the program's editable outline — an ordered list of bezier control points, a closed
// flag, optional sub-paths (delimited by the points' starts and closes words) and a list of shape
// keys that each hold a full copy of the points, so that the shape itself can be animated. It
// implements the path interface over its cubic segments; the editing operations of the bezier
// editors keep every key's copy of the points in step.

#include <cstdint>

#include "foundation/KTChangeObject.h"
#include "geometry/CBezierControlPointList.h"
#include "geometry/CBezierPathSegment.h"
#include "geometry/KTPath.h"

class CBezierKeyFrameList;
class CMatrix;

class CBezierPath : public KTPath, public KTChangeListener {
    KT_DECLARE_SERIAL(CBezierPath)
public:
    static constexpr uint32_t kClosed = 0x1;
    static constexpr int changeClosed = 3900;

    CBezierPath();
    CBezierPath(const CBezierPath& other);
    CBezierPath& operator=(const CBezierPath& other);
    ~CBezierPath() override;

    // Version 2: the path record, the flags, the points, the shape keys. Version 1 has no keys.
    void Serialize(KTArchive& ar) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    CAnimatedObject* Clone() const override;
    // Keeps only the first shape key, at time 0, and shows it.
    void ClearAnimation(bool withChildren) override;
    double GetAnimationEndTime() const override;
    bool HasAnimation() const override;
    void ScaleKeyTimes(double factor) override;
    // Puts the shape at t on the points; the length follows for an animated path.
    void SetTime(double t) override;
    void Reset() override;
    // Description, name and the key list's label all become the text.
    void SetDescription(const KTString& text) override;

    void GetBounds(CVector& minimum, CVector& maximum) override;
    void UpdateLength() override;
    CVector GetPointAtFraction(double f) override;
    CVector GetUniformPointAtFraction(double f) override;
    CVector GetSwappedTangentAtFraction(double f) override;
    CVector GetUniformSwappedTangentAtFraction(double f) override;
    CVector GetTangentAtFraction(double f) override;
    CVector GetUniformTangentAtFraction(double f) override;
    bool IsValidOutline(bool requireClosed) override;
    CBezierPath* CreateBezierPath() override;
    int AppendVertices(KTPathVertexArray& vertices, int detail) override;
    void ScaleUniform(double factor) override;
    void Translate(const CVector& offset) override;
    // A chain of thin cones along twenty chords of each segment, from green at the start to red at the
    // end in emission colour, pointing toward the end (toward the start with reverse).
    int Draw(bool reverse, bool uniform, const CVector& scale) override;

    // The box starts inverted at +-2e10 and is widened by every segment (with the flag, every segment
    // whose two end points are selected).
    virtual void GetSegmentBounds(CVector& minimum, CVector& maximum, bool selectedOnly);
    // Transforms every point by a default transform (the identity), recording each point's geometry.
    // The argument is not read.
    virtual void TransformPoints(const void* unused);
    virtual void ScaleXY(double sx, double sy);

    void CopyContents(const CBezierPath& other);

    CBezierControlPointList* GetPoints() const { return m_points; }
    CBezierKeyFrameList* GetKeys() const { return m_keys; }
    int GetPointCount() const { return m_points->GetCount(); }
    CBezierControlPoint* GetNextPoint(KTPosition& pos) const;
    CBezierControlPoint* GetPrevPoint(KTPosition& pos) const;
    // Records a key at time 0 (and at the current time in animate mode), then appends the point and a
    // copy of it to every key. Returns 1.
    int AddControlPoint(CBezierControlPoint* point);
    uint32_t GetFlags() const { return m_flags; }
    bool IsClosed() const { return (m_flags & kClosed) != 0; }
    void SetClosed(bool closed);
    bool HasClosingPoint() const;
    // The lathe can cap a profile that closes a sub-path.
    bool CanCapLathe() const { return HasClosingPoint(); }

    // (points - 1) + closing points + (1 when closed); -1 for an empty path.
    int GetSegmentCount() const;
    // Segment n from 1; a default segment outside 1 .. count.
    CBezierPathSegment GetSegment(int n) const;
    // Calls visit(segment) for every segment in order; stops when it returns false.
    template <class F> void ForEachSegment(F visit) const;

    // Key-frame bookkeeping. delta holds old - new geometry of the edited point.
    int RecordPointEdit(CBezierControlPoint* point, const CBezierControlPoint* delta);
    int ApplyDeltaToKeys(CBezierControlPoint* point, const CBezierControlPoint* delta);
    int CopyPointToFirstKey(CBezierControlPoint* point);
    void CopyPointsToFirstKey();
    int InsertPointIntoKeys(int index, CBezierControlPoint* point);
    int RemovePointFromKeys(int index);
    static int IndexOfPoint(const CBezierControlPointList* list, const CBezierControlPoint* point);
    static CBezierControlPoint* PointAtIndex(const CBezierControlPointList* list, int index);

    // Selection (bit 0 of each point; never recorded or notified).
    KTPosition GetFirstSelectedPosition() const;
    KTPosition GetNextSelectedPosition(KTPosition pos) const;
    KTPosition GetLastSelectedPosition() const;
    int GetFirstSelectedIndex() const;
    int CountSelected() const;
    void SelectAll();
    void DeselectAll();

    // Editing.
    int AppendPoint(CBezierControlPoint* point);
    // 0 when the click closed the path or a sub-path instead of adding the point.
    int InsertPoint(CBezierControlPoint* point, KTPosition after, double zoom);
    int DeleteSelectedPoints();
    // Reverses the point order of the path and of every key; undone as one step.
    void Reverse();
    bool MovePointBy(CBezierControlPoint* point, double dx, double dy);
    bool MovePointBy(KTPosition pos, double dx, double dy);
    bool DragPointOutHandle(CBezierControlPoint* point, const CVector& target);
    bool DragPointOutHandle(KTPosition pos, const CVector& target);
    bool DragPointInHandle(CBezierControlPoint* point, const CVector& target);
    bool DragPointInHandle(KTPosition pos, const CVector& target);
    void TransformSelection(const CMatrix& matrix, bool selectedOnly);
    // Removes every point (recorded).
    void RemoveAllPoints();

    // Hit testing in the editor's plane.
    KTPosition FindSegmentAt(double x, double y, double zoom);
    double FindParameterNear(double x, double y, CMatrix coefficients, double zoom);

private:
    enum class Query { point, uniformPoint, swappedTangent, uniformSwappedTangent, tangent, uniformTangent };
    CVector EvaluateAtFraction(double f, Query query);
    void CreateLists();
    // A new undo-enabled key with copies of the path's points at time t, inserted in time order.
    void InsertKeyAt(double t);
    // Applies an edit to a point, carrying old - new into the keys.
    template <class Edit> bool EditPoint(CBezierControlPoint* point, Edit edit);
    // Every point of the path and of every key, in that order.
    template <class F> void ForEveryPoint(F f);
    // A closing word with no start before it cannot be followed; it is dropped (from files).
    void DropUnmatchedClosingWords();

    uint32_t m_flags = 0;
    CBezierControlPointList* m_points = nullptr;
    CBezierKeyFrameList* m_keys = nullptr;
    uint32_t m_spare = 0;
};

template <class F> void CBezierPath::ForEachSegment(F visit) const {
    const int count = m_points->GetCount();
    if (count == 0)
        return;
    CBezierControlPoint* first = m_points->GetPoint(m_points->GetHeadPosition());
    CBezierControlPoint* start = nullptr; // the latest start of a sub-path
    CBezierControlPoint* previous = nullptr;
    for (KTPosition pos = m_points->GetHeadPosition(); pos;) {
        CBezierControlPoint* point = m_points->GetNextPoint(pos);
        if (previous) {
            CBezierPathSegment segment;
            segment.SetEndPoints(previous, point);
            if (!visit(segment))
                return;
        }
        if (point->ClosesSubPath()) {
            CBezierPathSegment segment;
            segment.SetEndPoints(point, start ? start : first);
            segment.SetGap(false);
            segment.SetClosing(true);
            if (!visit(segment))
                return;
        }
        if (point->StartsSubPath())
            start = point;
        previous = point;
    }
    if (IsClosed()) {
        CBezierPathSegment segment;
        segment.SetEndPoints(previous, first);
        visit(segment);
    }
}
