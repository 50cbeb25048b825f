/*
 * Stores a key's timing, easing and spline settings and computes from them the eased parameter and
 * the tangent weights used between keys. A setter works in a fixed order: record the old value,
 * store the new one, notify. Construction, assignment and Reset write the fields without records
 * or notifications. The unit bit in the flags must always describe the stored times, so loading
 * takes both from the archive and then converts them together.
 */
#include "scene/KTKeyFrame.h"

#include <cmath>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "scene/CAnimationParameters.h"

namespace {
// An ease below this counts as none. That includes negative values, so the exponents in
// EaseParameter stay above 1.
constexpr double kEaseEpsilon = 1e-10;
constexpr uint32_t kDefaultFlags =
    KTKeyFrame::kBiasInUse | KTKeyFrame::kContinuityInUse | KTKeyFrame::kTensionInUse;
} // namespace

KT_IMPLEMENT_SERIAL(KTKeyFrame, KTUndoObject, KT_VERSIONABLE_SCHEMA | 2)

KTKeyFrame::KTKeyFrame() {
    KTUndoSuppressor suppress;
    // Inside a constructor this virtual call reaches KTKeyFrame::Reset, not an override, so a
    // subclass has to set its own defaults.
    Reset();
}

KTKeyFrame::KTKeyFrame(const KTKeyFrame& other) : KTUndoObject(other) {
    KTUndoSuppressor suppress;
    m_bias = other.m_bias;
    m_continuity = other.m_continuity;
    m_easeIn = other.m_easeIn;
    m_easeOut = other.m_easeOut;
    m_flags = other.m_flags;
    m_tension = other.m_tension;
    // Goes through StoreTimes rather than plain assignments so that the time generation moves for
    // a copied key too.
    StoreTimes(other.m_startTime, other.m_endTime);
}

KTKeyFrame& KTKeyFrame::operator=(const KTKeyFrame& other) {
    if (this != &other) {
        m_bias = other.m_bias;
        m_continuity = other.m_continuity;
        m_easeIn = other.m_easeIn;
        m_easeOut = other.m_easeOut;
        // The unit bit travels with the times, so the copied times keep their meaning without a
        // conversion.
        m_flags = other.m_flags;
        m_tension = other.m_tension;
        StoreTimes(other.m_startTime, other.m_endTime);
    }
    return *this;
}

KTKeyFrame::~KTKeyFrame() = default;

// A subclass that does not override this would be cloned as a bare KTKeyFrame, without its value.
KTKeyFrame* KTKeyFrame::Clone() const {
    return new KTKeyFrame(*this);
}

void KTKeyFrame::Reset() {
    m_bias = 0.0;
    m_continuity = 0.0;
    m_easeIn = 0.0;
    m_easeOut = 0.0;
    // The unit bit is taken from the program's current unit, so a fresh key needs no conversion
    // until that unit changes.
    m_flags = kDefaultFlags | (IsAnimationTimeInSeconds() ? kTimesInSeconds : 0);
    m_tension = 0.0;
    StoreTimes(0.0, 0.0);
}

void KTKeyFrame::StoreTimes(double start, double end) {
    m_startTime = start;
    m_endTime = end;
    // The counter moves even when the times are unchanged. Relaxed order makes the count itself
    // atomic but does not publish the times to other threads.
    s_timeGeneration.fetch_add(1, std::memory_order_relaxed);
}

bool KTKeyFrame::RecordTimes(int code, const char* description) {
    // The order is start, then end; ApplyKeyRecord reads index 0 as the start and index 1 as the
    // end.
    const double pair[2] = {m_startTime, m_endTime};
    return RecordDoubles(pair, 2, code, description, true);
}

void KTKeyFrame::StoreDouble(double& field, double value, int code) {
    // Recording has to come first, while the field still holds the old value; the notification
    // comes last, so listeners read the new one.
    RecordDouble(field, code, nullptr, true);
    field = value;
    NotifyChange(code, this);
}

void KTKeyFrame::SetStartTime(double t) {
    RecordDouble(m_startTime, changeStartTime, nullptr, true);
    StoreTimes(t, m_endTime);
    NotifyChange(changeStartTime, this);
}

void KTKeyFrame::SetEndTime(double t) {
    RecordDouble(m_endTime, changeEndTime, nullptr, true);
    StoreTimes(m_startTime, t);
    NotifyChange(changeEndTime, this);
}

void KTKeyFrame::SetTimes(double t) {
    RecordTimes(changeTimes);
    StoreTimes(t, t);
    NotifyChange(changeTimes, this);
}

void KTKeyFrame::SetStartAndEnd(double start, double end) {
    RecordTimes(changeStartAndEnd);
    StoreTimes(start, end);
    NotifyChange(changeStartAndEnd, this);
}

void KTKeyFrame::SetBias(double value) {
    StoreDouble(m_bias, value, changeBias);
}
void KTKeyFrame::SetContinuity(double value) {
    StoreDouble(m_continuity, value, changeContinuity);
}
void KTKeyFrame::SetTension(double value) {
    StoreDouble(m_tension, value, changeTension);
}
void KTKeyFrame::SetEaseIn(double value) {
    StoreDouble(m_easeIn, value, changeEaseIn);
}
void KTKeyFrame::SetEaseOut(double value) {
    StoreDouble(m_easeOut, value, changeEaseOut);
}

void KTKeyFrame::SetFlags(uint32_t mask) {
    RecordUInt(m_flags, changeFlags, nullptr, true);
    m_flags |= mask;
    NotifyChange(changeFlags, this);
}

void KTKeyFrame::ClearFlags(uint32_t mask) {
    RecordUInt(m_flags, changeFlags, nullptr, true);
    m_flags &= ~mask;
    NotifyChange(changeFlags, this);
}

void KTKeyFrame::ScaleTimes(double f) {
    RecordTimes(changeScaleTimes);
    // The program's unit decides here, not the key's own bit, so the key must already be
    // converted. Frames are shifted by one to scale as time: frame 9 with f = 2 gives 2 * 10 - 1 =
    // 19.
    if (IsAnimationTimeInSeconds())
        StoreTimes(m_startTime * f, m_endTime * f);
    else
        StoreTimes(f * (m_startTime + 1.0) - 1.0, f * (m_endTime + 1.0) - 1.0);
    NotifyChange(changeScaleTimes, this);
}

// At 30 frames per second, 2 seconds become 60 - 1 = frame 59, and frame 59 goes back as 60 / 30 =
// 2 seconds. Zero skips the shift in both directions and stays zero.
void KTKeyFrame::ConvertTimeUnit() {
    const bool keyInSeconds = (m_flags & kTimesInSeconds) != 0;
    const bool programInSeconds = IsAnimationTimeInSeconds();
    if (keyInSeconds == programInSeconds)
        return;
    const double rate = double(GetAnimationFrameRate());
    RecordTimes(changeTimeUnit);
    double start = m_startTime;
    double end = m_endTime;
    if (keyInSeconds) {
        start *= rate;
        end *= rate;
        if (start != 0.0)
            start -= 1.0;
        if (end != 0.0)
            end -= 1.0;
        StoreTimes(start, end);
        // ClearFlags notifies by itself. The times are already stored by then, so a listener sees
        // times and unit bit that agree.
        ClearFlags(kTimesInSeconds);
    } else {
        if (start != 0.0)
            start += 1.0;
        if (end != 0.0)
            end += 1.0;
        StoreTimes(start / rate, end / rate);
        SetFlags(kTimesInSeconds);
    }
    NotifyChange(changeTimeUnit, this);
}

bool KTKeyFrame::ContainsTime(double t) const {
    return m_startTime - 0.001 <= t && t <= m_endTime + 0.001;
}

// Expects u from 0 to 1; outside it a negative base can reach pow, which gives NaN for a
// fractional exponent.
double KTKeyFrame::EaseParameter(double u, const KTKeyFrame& next) const {
    const double eo = m_easeOut;
    const double ei = next.m_easeIn;
    // With both eases, each half has its own curve and they meet at 0.5. With eases of 1, u = 0.25
    // gives 0.5 * 0.5^2 = 0.125 and u = 0.75 gives 0.875.
    if (eo > kEaseEpsilon && ei > kEaseEpsilon) {
        if (u < 0.5)
            return 0.5 * std::pow(2.0 * u, eo + 1.0);
        return 1.0 - 0.5 * std::pow(1.0 - 2.0 * (u - 0.5), ei + 1.0);
    }
    // With one ease, a single curve spans the interval: for an ease of 1 and u = 0.5, easing out
    // gives 0.25 and easing in gives 0.75.
    if (eo > kEaseEpsilon && ei < kEaseEpsilon)
        return std::pow(u, eo + 1.0);
    if (eo < kEaseEpsilon && ei > kEaseEpsilon)
        return 1.0 - std::pow(1.0 - u, ei + 1.0);
    return u;
}

void KTKeyFrame::GetSplineWeights(double weights[4]) const {
    // A cleared flag makes its setting count as 0 while the stored value is kept. With all three
    // at 0 each weight is 0.5; a tension of 1 makes all of them 0. Continuity alone separates the
    // two tangents: 0.5 gives 0.75, 0.25, 0.25, 0.75.
    const double t = (m_flags & kTensionInUse) ? m_tension : 0.0;
    const double c = (m_flags & kContinuityInUse) ? m_continuity : 0.0;
    const double b = (m_flags & kBiasInUse) ? m_bias : 0.0;
    weights[0] = 0.5 * (1.0 - t) * (1.0 + b) * (1.0 + c);
    weights[1] = 0.5 * (1.0 - t) * (1.0 - b) * (1.0 - c);
    weights[2] = 0.5 * (1.0 - t) * (1.0 + b) * (1.0 - c);
    weights[3] = 0.5 * (1.0 - t) * (1.0 - b) * (1.0 + c);
}

// Undo and redo share one switch: the setters record the value being replaced in turn; the times
// and flags records are applied directly under their own code.
void KTKeyFrame::ApplyKeyRecord(KTUndoData* record) {
    if (!record)
        return;
    const char* description = record->GetDescription().GetString();
    switch (record->GetChangeCode()) {
    case changeBias:
        SetBias(record->GetDouble());
        break;
    case changeContinuity:
        SetContinuity(record->GetDouble());
        break;
    case changeTension:
        SetTension(record->GetDouble());
        break;
    case changeEaseIn:
        SetEaseIn(record->GetDouble());
        break;
    case changeEaseOut:
        SetEaseOut(record->GetDouble());
        break;
    case changeEndTime:
        SetEndTime(record->GetDouble());
        break;
    case changeStartTime:
        SetStartTime(record->GetDouble());
        break;
    case changeStartAndEnd:
        SetStartAndEnd(record->GetDouble(0), record->GetDouble(1));
        break;
    // Both codes hold a pair of times, so a scaling is reversed by restoring the old pair, not by
    // dividing by the factor. Recording under the same code brings the next replay back here.
    case changeScaleTimes:
    case changeTimes: {
        const int code = record->GetChangeCode();
        const double start = record->GetDouble(0);
        const double end = record->GetDouble(1);
        RecordTimes(code, description);
        StoreTimes(start, end);
        NotifyChange(code, this);
        break;
    }
    // The whole word is assigned because SetFlags only adds bits and could not restore a cleared
    // one.
    case changeFlags: {
        const uint32_t flags = record->GetUInt();
        RecordUInt(m_flags, changeFlags, description, true);
        m_flags = flags;
        NotifyChange(changeFlags, this);
        break;
    }
    default:
        // 2214 keeps the converted times and unit; other codes are not the key's.
        break;
    }
}

void KTKeyFrame::ApplyUndo(KTUndoData* record) {
    ApplyKeyRecord(record);
}
void KTKeyFrame::ApplyRedo(KTUndoData* record) {
    ApplyKeyRecord(record);
}

void KTKeyFrame::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        // The end goes before the start, and the reads below depend on that order.
        ar << uint32_t(2) << m_easeIn << m_easeOut << m_flags << m_endTime << m_startTime;
        return;
    }
    uint32_t version;
    ar >> version;
    double start, end;
    uint32_t flags;
    // Values are read into locals first, so a read that throws leaves the key's fields as they
    // were.
    if (version == 2) {
        double easeIn, easeOut;
        ar >> easeIn >> easeOut >> flags >> end >> start;
        m_easeIn = easeIn;
        m_easeOut = easeOut;
    } else if (version == 1) {
        double ignored;
        // The three unused doubles must still be read, or whatever follows in the archive would be
        // read from the wrong position.
        ar >> ignored >> ignored >> flags >> end >> start >> ignored;
        m_easeIn = 0.0;
        m_easeOut = 0.0;
    } else {
        ThrowArchiveException(KTArchiveException::badSchema);
    }
    m_flags = flags;
    m_bias = 0.0;
    m_continuity = 0.0;
    m_tension = 0.0;
    StoreTimes(start, end);
    // Must come last: it needs the loaded times and the unit bit in the loaded flags to tell
    // whether they differ from the program's unit.
    ConvertTimeUnit();
}
