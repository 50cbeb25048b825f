#pragma once
// KTModelerState: the saved editing options of the polygon modeler and of its four viewports, kept by an
// edited object (stored with it) and by the user preferences. KTModelerViewportState is one viewport's
// part: a camera placement and view settings for each of the seven view kinds, and display options.
// A record is invalid until the modeler stores into it; the modeler applies its defaults to an invalid
// one.

#include <cstdint>

#include "foundation/CVector.h"
#include "foundation/KTObject.h"
#include "scene/CTransform.h"

class KTModelerViewportState : public KTObject {
    KT_DECLARE_SERIAL(KTModelerViewportState)
public:
    static constexpr uint32_t kArchiveVersion = 5;
    static constexpr int kViewKinds = 7;

    KTModelerViewportState();
    KTModelerViewportState(const KTModelerViewportState& other);
    KTModelerViewportState& operator=(const KTModelerViewportState& other);
    ~KTModelerViewportState() override;

    void Serialize(KTArchive& ar) override;

    CTransform cameraPlacements[kViewKinds];
    int32_t viewBits[kViewKinds] = {};
    int32_t displayBits[kViewKinds] = {};
    double viewingDistances[kViewKinds] = {};
    uint8_t option10735 = 0;
    int32_t viewKind = 0;
    int32_t displayMode = 0;
    uint8_t option10732 = 0;
    uint8_t option10966 = 0;
    uint8_t option10733 = 0;
    uint8_t option10800 = 0;
    uint8_t option10734 = 0;
    uint8_t valid = 0;
};

class KTModelerState : public KTObject {
    KT_DECLARE_SERIAL(KTModelerState)
public:
    static constexpr uint32_t kArchiveVersion = 4;
    static constexpr int kViewports = 4;

    KTModelerState();
    KTModelerState(const KTModelerState& other);
    KTModelerState& operator=(const KTModelerState& other);
    ~KTModelerState() override;

    void Serialize(KTArchive& ar) override;
    // The record and its viewports become invalid.
    void Invalidate();
    bool IsValid() const { return valid != 0; }

    KTModelerViewportState viewports[kViewports];
    int32_t activeViewport = 0;
    uint8_t fullRecompute = 0;
    CVector constraintAxes;
    uint8_t selectThrough = 0;
    uint8_t reserved = 0;
    uint8_t meshEditMode = 0;
    uint8_t preHighlight = 0;
    uint8_t moveAlongNormals = 0;
    uint8_t smoothNormalsForMoves = 0;
    int32_t nudgeStep = 0;
    uint8_t updateAllViewports = 0;
    uint8_t uniformScale = 0;
    int32_t weldTolerance = 0;
    float falloffStrength = 0.0f;
    int32_t falloffRings = 0;
    uint8_t falloffWeighting = 0;
    float inflateStep = 0.0f;
    int32_t viewportLayout = 0;
    uint8_t valid = 0;
};
