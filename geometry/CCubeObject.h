#pragma once
// CCubeObject: the parametric box, centred on the origin, each face a grid of quads. The archive stores
// the sizes and counts; the mesh is rebuilt after loading.

#include <cstdint>

#include "geometry/KTBoxPrimitive.h"

class CCubeObject : public KTBoxPrimitive {
    KT_DECLARE_SERIAL(CCubeObject)
public:
    static constexpr uint32_t kCubeNameId = 21508;

    enum ChangeCode : int {
        changeWidth = 1900,
        changeHeight = 1901,
        changeDepth = 1902,
        changeWidthSegments = 1903,
        changeHeightSegments = 1904,
        changeDepthSegments = 1905,
    };

    CCubeObject();
    CCubeObject(const CCubeObject& other);
    CCubeObject& operator=(const CCubeObject& other);
    ~CCubeObject() override;

    CAnimatedObject* Clone() const override;
    uint32_t GetDefaultNameId() const override;
    // 1 when built; 0 for the converted mesh's answer, or when a size is zero or the counts exceed the
    // mesh capacity (the mesh is then empty).
    int BuildGeometry() override;
};
