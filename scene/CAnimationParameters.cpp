/*
 * Converts between frames, times and fractions of an animation's length, and holds the
 * program-wide frame rate and time unit. The conversions use the document's own fields; the
 * program-wide values change through the two setters, which ApplyToProgram calls with the
 * document's settings. In frame mode the length is rounded before frames are counted, while times
 * are scaled by the unrounded length.
 */
#include "scene/CAnimationParameters.h"

#include <algorithm>
#include <cmath>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"

namespace {

uint32_t g_frameRate = 10;
bool g_timeInSeconds = false;

// Rounds up only when the fractional part is above one half, else toward zero.
double RoundHalfDown(double x) {
    // 2.5 gives 2 and 2.6 gives 3; a negative value such as -2.7 gives -2, as its fraction is
    // never above one half.
    double whole = std::trunc(x);
    return (x - whole > 0.5) ? whole + 1.0 : whole;
}

} // namespace

uint32_t GetAnimationFrameRate() {
    return g_frameRate;
}
bool IsAnimationTimeInSeconds() {
    return g_timeInSeconds;
}

void SetAnimationFrameRate(uint32_t framesPerSecond) {
    if (framesPerSecond != 0)
        g_frameRate = framesPerSecond;
}

void SetAnimationTimeInSeconds(bool seconds) {
    g_timeInSeconds = seconds;
}

KT_IMPLEMENT_SERIAL(CAnimationParameters, KTObject, KT_VERSIONABLE_SCHEMA | 2)

CAnimationParameters& CAnimationParameters::operator=(const CAnimationParameters& other) {
    if (this != &other) {
        flags = other.flags;
        spareValue1 = other.spareValue1;
        framesPerSecond = other.framesPerSecond;
        blendCount = other.blendCount;
        spareValue2 = other.spareValue2;
        spareCount = other.spareCount;
        length = other.length;
    }
    return *this;
}

double CAnimationParameters::GetLength() const {
    return IsTimeInSeconds() ? length : RoundHalfDown(length);
}

// In frame mode a length of 10 counts 10 frames with kFrameCountIsLength and 11 without it, and a
// zero length still counts one. In seconds the result is the length itself.
double CAnimationParameters::GetFrameCount() const {
    double l = GetLength();
    if (IsTimeInSeconds())
        return l;
    if (l == 0.0)
        return 1.0;
    return (flags & kFrameCountIsLength) ? l : l + 1.0;
}

double CAnimationParameters::GetFrameFraction(double frame) const {
    double l = GetLength();
    if (l == 0.0)
        return 0.0;
    double n = std::trunc(frame);
    // Written as a negation so that NaN also ends up at 0, like a negative frame.
    if (!(n >= 0.0))
        return 0.0;
    return std::min(l, n) / l;
}

// With length 10.4, frame 5 is 5/10 of the rounded length and so lies at time 5.2.
double CAnimationParameters::GetTimeOfFrame(double frame) const {
    return GetFrameFraction(frame) * length;
}

double CAnimationParameters::GetFrameAtFraction(double u) const {
    if (!(u > 0.0) || u > 1.0 || framesPerSecond == 0 || length == 0.0)
        return 0.0;
    if (IsTimeInSeconds())
        return std::trunc(u);
    double l = GetLength();
    // With a rounded length of 10, u = 0.25 gives 2.5 and so frame 2, while 0.26 gives frame 3.
    return std::min(RoundHalfDown(u * l), std::trunc(l));
}

double CAnimationParameters::GetFrameAtTime(double t) const {
    if (t == 0.0 || length == 0.0)
        return 0.0;
    if (IsTimeInSeconds())
        return std::trunc(t);
    return GetFrameAtFraction(t / length);
}

double CAnimationParameters::GetBlendWeight() const {
    if (blendCount == 0)
        return 1.0;
    // Widened to 64 bits because adding 1 to the largest blendCount would wrap to 0 and lead to a
    // division by zero. The weight w satisfies (1 - w)^steps = 1/255: a blendCount of 1 means two
    // steps and a weight of about 0.937.
    double steps = double(uint64_t(blendCount) + 1);
    return 1.0 - std::pow(1.0 / 255.0, 1.0 / steps);
}

void CAnimationParameters::ApplyToProgram() const {
    // A document rate of 0 leaves the program's rate alone, but the time unit is still taken over.
    SetAnimationFrameRate(framesPerSecond);
    SetAnimationTimeInSeconds(IsTimeInSeconds());
}

void CAnimationParameters::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << int32_t(2) << flags << spareValue1 << framesPerSecond << blendCount << spareValue2 << length
           << spareCount;
        return;
    }
    int32_t version;
    ar >> version;
    if (version != 1 && version != 2)
        ThrowArchiveException(KTArchiveException::badSchema);
    ar >> flags >> spareValue1 >> framesPerSecond >> blendCount >> spareValue2 >> length;
    // Version 1 ends before this value, so the object keeps the one it had, 5 when newly
    // constructed.
    if (version == 2)
        ar >> spareCount;
}
