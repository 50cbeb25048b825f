#pragma once
// Finish keys: a material's lighting animated as whole CFinish values. The list does not interpolate: its
// evaluation finds the two keys around a time and the material blends them. Each key carries the preview
// image of its finish.

#include <cstdint>

#include "materials/CFinish.h"
#include "movie/KTMemoryDIB.h"
#include "scene/CKeyFrameList.h"

class CFinishKeyFrame : public KTKeyFrame {
    KT_DECLARE_SERIAL(CFinishKeyFrame)
public:
    CFinishKeyFrame();
    CFinishKeyFrame(const CFinishKeyFrame& other);
    CFinishKeyFrame& operator=(const CFinishKeyFrame& other);
    ~CFinishKeyFrame() override;

    KTKeyFrame* Clone() const override;
    // Version 3: the key, the finish, the reserved word, the preview image's record. Versions 2 (the
    // image as a counted BMP block) and 1 (no image) are read.
    void Serialize(KTArchive& ar) override;

    CFinish finish;
    KTMemoryDIB preview;
    int32_t reserved = 0; // kept with the key, not interpreted
};

class CFinishKeyFrameList : public CKeyFrameList {
public:
    explicit CFinishKeyFrameList(int blockSize = 10) : CKeyFrameList(blockSize) {}
    CFinishKeyFrameList(const CFinishKeyFrameList& other) = default;
    CFinishKeyFrameList& operator=(const CFinishKeyFrameList& other) = default;
    ~CFinishKeyFrameList() override;

    // value points to two key pointers, the key before t and the key after it; true only when the pair
    // differs from the one there on entry. Nothing is written for an empty list or a null pointer.
    bool Evaluate(double t, void* value) override;
    const KTRuntimeClass* GetKeyClass() const override;
    // Some key's finish shows an image: an image pattern, or a texture image.
    bool UsesImage() const;

    CFinishKeyFrame* GetFinishKey(int index) const { return static_cast<CFinishKeyFrame*>(GetKey(index)); }
};
