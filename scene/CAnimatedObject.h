#pragma once
// CAnimatedObject: the first scene-model layer above the undo object. Every animated thing of the
// program (named objects and their descendants, transforms) has a flags word and a current time, and
// the virtual interface through which the object tree is marked, timed and scaled. At this level every
// such operation is trivial; subclasses recurse into transforms, surfaces and children.
//
// Threads: the flags, the time and every change belong to the user-interface thread (or the one thread
// that renders a preview); render workers only read an object tree that nobody changes meanwhile.

#include <cstdint>

#include "foundation/KTUndoObject.h"

class CKeyFrameListArray;

class CAnimatedObject : public KTUndoObject {
    KT_DECLARE_SERIAL(CAnimatedObject)
public:
    // Flags. Bits 3-27 belong to subclasses.
    static constexpr uint32_t kAnimateMode = 0x1;
    static constexpr uint32_t kChangedByEvaluation = 0x2;
    static constexpr uint32_t kMarked = 0x4;
    static constexpr uint32_t kChangeBeginning = 0x10000000;
    static constexpr uint32_t kChangeEnding = 0x20000000;
    static constexpr uint32_t kUnchanged = 0x40000000;
    static constexpr uint32_t kChanged = 0x80000000;
    static constexpr uint32_t kChangeStateMask = 0xF0000000;

    // A new object starts in animate mode. Construction records nothing.
    CAnimatedObject();
    // Flags (change state included) and time copied.
    CAnimatedObject(const CAnimatedObject& other);
    CAnimatedObject& operator=(const CAnimatedObject& other);
    ~CAnimatedObject() override;

    void Serialize(KTArchive& ar) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;

    virtual void ClearAnimateMode();
    virtual void ClearMarked();
    // A copy made by the copying constructor, with undo enabled.
    virtual CAnimatedObject* Clone() const;
    virtual void ClearAnimation(bool withChildren);
    virtual void CollectKeyFrameLists(CKeyFrameListArray& lists);
    virtual double GetAnimationEndTime() const;
    virtual bool HasAnimation() const;
    virtual bool IsAnimateMode() const;
    virtual bool IsMarked() const;
    virtual bool IsChangeBeginning() const;
    virtual bool IsChangeEnding() const;
    virtual bool IsUnchanged() const;
    virtual bool IsChanged() const;
    virtual void ScaleKeyTimes(double factor);
    virtual void SetAnimateMode();
    virtual void SetMarked();
    // Clears the changed bit and stores the time; evaluates nothing.
    virtual void SetTime(double t);

    double GetTime() const { return m_time; }
    uint32_t GetFlags() const { return m_flags; }
    // Recomputes the change-state bits from the changed bit and the earlier state (a negative time
    // starts a new history); returns them.
    uint32_t ComputeChangeState(double t);

protected:
    // Bit helpers for subclasses (no undo record, no notification).
    void SetFlagBits(uint32_t bits) { m_flags |= bits; }
    void ClearFlagBits(uint32_t bits) { m_flags &= ~bits; }

private:
    uint32_t m_flags = 0;
    double m_time = 0.0;
};
