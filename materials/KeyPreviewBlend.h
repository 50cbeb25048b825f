#pragma once
// The preview of an animated material or environment at a preview frame: the preview of the key before
// the frame's time, cross-faded towards the key after it.

#include "movie/KTMemoryDIB.h"
#include "scene/CAnimationParameters.h"
#include "scene/KTKeyFrame.h"

#include <cstdint>

// Key times closer than this bracket no interval: the factor is 0.
inline constexpr double kKeyTimeEpsilon = 1e-9;

// Key has a `preview` bitmap. A new bitmap, or null without keys.
template <class Key, class KeyList> KTMemoryDIB* BlendKeyPreviews(KeyList& keys, uint32_t n) {
    double t = double(n);
    if (n != 0 && IsAnimationTimeInSeconds())
        t = double(n - 1) / double(GetAnimationFrameRate());
    if (keys.IsEmpty())
        return nullptr;
    KTKeyFrame* after = nullptr;
    KTKeyFrame* before = nullptr;
    keys.BracketKeys(float(t), after, before);
    auto* first = static_cast<Key*>(before);
    auto* second = static_cast<Key*>(after);
    if (!first)
        return nullptr;
    auto* image = new KTMemoryDIB(first->preview);
    if (second && second != first) {
        const double span = second->GetStartTime() - first->GetEndTime();
        const double weight = span > kKeyTimeEpsilon ? (t - first->GetEndTime()) / span : 0.0;
        image->Blend(second->preview, float(weight));
    }
    return image;
}
