#pragma once
// CAnimationParameters: a document's animation settings (length, time unit, frame rate and a few values
// stored with the document), with the frame and time conversions built on them. Also the program-wide
// frame rate and time unit that key times and previews are converted with.

#include <cstdint>

#include "foundation/KTObject.h"

// The program-wide time setting: frames per second (10 until a document's settings are applied) and
// whether animation and key times count seconds (true) or frame numbers (false).
uint32_t GetAnimationFrameRate();
bool IsAnimationTimeInSeconds();
// A rate of 0 is refused (the rate in effect stays), so that times can always be divided by it.
void SetAnimationFrameRate(uint32_t framesPerSecond);
void SetAnimationTimeInSeconds(bool seconds);

class CAnimationParameters : public KTObject {
    KT_DECLARE_SERIAL(CAnimationParameters)
public:
    static constexpr uint32_t kFrameCountIsLength = 0x2; // frame count = length, else length + 1
    static constexpr uint32_t kPlaybackFlag = 0x4;       // read by the animation view's playback
    static constexpr uint32_t kTimeInSeconds = 0x10000000;

    uint32_t flags = kFrameCountIsLength;
    double spareValue1 = 0.0;
    uint32_t framesPerSecond = 12;
    uint32_t blendCount = 0;
    double spareValue2 = 0.0;
    uint32_t spareCount = 5;
    double length = 0.0;

    CAnimationParameters() = default;
    CAnimationParameters(const CAnimationParameters& other) = default;
    CAnimationParameters& operator=(const CAnimationParameters& other);

    bool IsTimeInSeconds() const { return (flags & kTimeInSeconds) != 0; }

    // Seconds: the length; frames: the length rounded (up only above .5).
    double GetLength() const;
    double GetFrameCount() const;
    double GetFrameFraction(double frame) const;
    double GetTimeOfFrame(double frame) const;
    double GetFrameAtFraction(double u) const;
    double GetFrameAtTime(double t) const;
    double GetBlendWeight() const;

    // Makes this document's frame rate and time unit the program's.
    void ApplyToProgram() const;

    void Serialize(KTArchive& ar) override;
};
