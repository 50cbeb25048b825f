#pragma once
// CPyramidObject: the four-sided pyramid, an apex above a rectangular base, centred on the origin. It
// keeps the box's sizes and counts (the counts are stored but do not change the mesh); the archive stores
// them and the mesh is rebuilt after loading. Its inside test is that of its bounding box, not of the
// slanted faces.

#include <cstdint>

#include "geometry/KTBoxPrimitive.h"

class CPyramidObject : public KTBoxPrimitive {
    KT_DECLARE_SERIAL(CPyramidObject)
public:
    static constexpr uint32_t kPyramidNameId = 21512;

    enum ChangeCode : int {
        changeWidth = 2900,
        changeHeight = 2901,
        changeDepth = 2902,
        changeWidthSegments = 2903,
        changeHeightSegments = 2904,
        changeDepthSegments = 2905,
    };

    CPyramidObject();
    CPyramidObject(const CPyramidObject& other);
    CPyramidObject& operator=(const CPyramidObject& other);
    ~CPyramidObject() override;

    CAnimatedObject* Clone() const override;
    uint32_t GetDefaultNameId() const override;
    // 1 when built; 0 for the converted mesh's answer or a zero size (the mesh is then empty).
    int BuildGeometry() override;
};
