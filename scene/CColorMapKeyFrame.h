#pragma once
// Colour-map keys: an environment's background animated as whole CColorMap values. The list finds the two
// keys around a time and the environment blends them. Each key carries the preview image of its map.

#include <cstdint>

#include "materials/patterns/CMapObject.h"
#include "movie/KTMemoryDIB.h"
#include "scene/CKeyFrameList.h"

class CColorMapKeyFrame : public KTKeyFrame {
    KT_DECLARE_SERIAL(CColorMapKeyFrame)
public:
    CColorMapKeyFrame();
    CColorMapKeyFrame(const CColorMapKeyFrame& other);
    CColorMapKeyFrame& operator=(const CColorMapKeyFrame& other);
    ~CColorMapKeyFrame() override;

    KTKeyFrame* Clone() const override;
    // Version 1: the key, the map, the reserved word, the preview image as a counted compressed BMP block
    // (count 0 without an image).
    void Serialize(KTArchive& ar) override;

    CColorMap colorMap;   // its colour all zero by default
    int32_t reserved = 0; // kept with the key, not interpreted
    KTMemoryDIB preview;
};

class CColorMapKeyFrameList : public CKeyFrameList {
public:
    explicit CColorMapKeyFrameList(int blockSize = 10) : CKeyFrameList(blockSize) {}
    CColorMapKeyFrameList(const CColorMapKeyFrameList& other) = default;
    CColorMapKeyFrameList& operator=(const CColorMapKeyFrameList& other) = default;
    ~CColorMapKeyFrameList() override;

    // value points to two key pointers, the key before t and the key after it; true whenever written.
    bool Evaluate(double t, void* value) override;
    const KTRuntimeClass* GetKeyClass() const override;

    CColorMapKeyFrame* GetColorMapKey(int index) const {
        return static_cast<CColorMapKeyFrame*>(GetKey(index));
    }
};
