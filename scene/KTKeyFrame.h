#pragma once
// KTKeyFrame: the common base of all key frames — the key's place in time (start), how long its value
// is held (end), the easing out of it and into the next key, and the tension, continuity and bias
// weights of the spline through the keys. Subclasses add the value.
//
// Times are frame numbers or seconds by the program-wide time unit (GetAnimationFrameRate,
// IsAnimationTimeInSeconds); frame 0 is time 0 and any other frame n is (n + 1) / F seconds. Every key
// remembers the unit of its times and converts itself when loaded or when the unit changes.
//
// Threads: a key is changed by one thread at a time and read while nobody changes it. The time
// generation counter is process-wide and atomic, so keys of different lists may change on different
// threads.

#include <atomic>
#include <cstdint>

#include "foundation/KTUndoObject.h"

class KTKeyFrame : public KTUndoObject {
    KT_DECLARE_SERIAL(KTKeyFrame)
public:
    // Flags.
    static constexpr uint32_t kConstantSpeed = 0x1;
    static constexpr uint32_t kBiasInUse = 0x2;
    static constexpr uint32_t kContinuityInUse = 0x4;
    static constexpr uint32_t kTensionInUse = 0x8;
    static constexpr uint32_t kTimesInSeconds = 0x10000000;

    // Change codes.
    enum ChangeCode : int {
        changeScaleTimes = 2200,
        changeBias = 2201,
        changeContinuity = 2202,
        changeTimes = 2203,
        changeFlags = 2204,
        changeEndTime = 2208,
        changeStartTime = 2209,
        changeStartAndEnd = 2210,
        changeTension = 2211,
        changeEaseIn = 2212,
        changeEaseOut = 2213,
        changeTimeUnit = 2214,
    };

    KTKeyFrame();
    KTKeyFrame(const KTKeyFrame& other);
    // Copies the eight fields (no undo record, no notification).
    KTKeyFrame& operator=(const KTKeyFrame& other);
    ~KTKeyFrame() override;

    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    // A new key of the same class with every field copied. Subclass clones are undo-enabled; the base
    // class's clone is not.
    virtual KTKeyFrame* Clone() const;
    // Puts the default values into the key.
    virtual void Reset();
    void Serialize(KTArchive& ar) override;

    double GetBias() const { return m_bias; }
    double GetContinuity() const { return m_continuity; }
    double GetEaseIn() const { return m_easeIn; }
    double GetEaseOut() const { return m_easeOut; }
    uint32_t GetFlags() const { return m_flags; }
    double GetEndTime() const { return m_endTime; }
    double GetStartTime() const { return m_startTime; }
    double GetTension() const { return m_tension; }
    bool IsConstantSpeed() const { return (m_flags & kConstantSpeed) != 0; }

    void SetStartTime(double t);
    void SetEndTime(double t);
    // Start and end both set to t.
    void SetTimes(double t);
    void SetStartAndEnd(double start, double end);
    void SetBias(double value);
    void SetContinuity(double value);
    void SetTension(double value);
    void SetEaseIn(double value);
    void SetEaseOut(double value);
    // ORs in / clears the bits.
    void SetFlags(uint32_t mask);
    void ClearFlags(uint32_t mask);
    // Seconds: both times times f; frames: f * (t + 1) - 1 (by the program's unit).
    void ScaleTimes(double f);
    // Brings the times into the program's unit; nothing when they are in it already.
    void ConvertTimeUnit();

    // start - 0.001 <= t <= end + 0.001.
    bool ContainsTime(double t) const;
    // The eased parameter for u in the interval from this key's end to next's start.
    double EaseParameter(double u, const KTKeyFrame& next) const;
    // w0, w1: weights of the incoming and outgoing chords of the tangent leaving this key; w2, w3: those
    // of the tangent arriving at it.
    void GetSplineWeights(double weights[4]) const;

    // Counts every change of any key's start or end time, so that lists can tell whether an index of
    // their keys by time is still current.
    static uint64_t GetTimeGeneration() { return s_timeGeneration.load(std::memory_order_relaxed); }

protected:
    // Records under the code with the merge flag; the record's description is kept.
    bool RecordTimes(int code, const char* description = nullptr);
    // Stores both times (every change of a time passes here).
    void StoreTimes(double start, double end);
    void ApplyKeyRecord(KTUndoData* record);

private:
    void StoreDouble(double& field, double value, int code);

    double m_bias = 0.0;
    double m_continuity = 0.0;
    double m_easeIn = 0.0;
    double m_easeOut = 0.0;
    uint32_t m_flags = 0;
    double m_endTime = 0.0;
    double m_startTime = 0.0;
    double m_tension = 0.0;

    static inline std::atomic<uint64_t> s_timeGeneration{0};
};
