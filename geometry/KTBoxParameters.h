#pragma once
// The sizes and segment counts that the box and the pyramid share, in their archived order, with the
// clamping, the inside test and the scaling both use.

#include <cstdint>

#include "foundation/CVector.h"

class CMeshObject;
class KTArchive;
class KTUndoData;

struct KTBoxParameters {
    // Each count alone builds within the mesh capacity; the builders check the combination.
    static constexpr int kMinSegments = 1, kMaxSegments = 128;
    static constexpr double kMaxSize = 1e12;
    // Offsets of the six setters' change codes from a class's first code.
    enum Field : int {
        fieldWidth,
        fieldHeight,
        fieldDepth,
        fieldWidthSegments,
        fieldHeightSegments,
        fieldDepthSegments
    };

    double depth = 1.0;
    int32_t depthSegments = 1;
    double width = 1.0;
    int32_t widthSegments = 1;
    double height = 1.0;
    int32_t heightSegments = 1;
    int32_t reserved = 0;

    // The size (width, height, depth) or the count (the three segment fields) a field names.
    double& Size(Field field);
    int32_t& Count(Field field);

    static int ClampSegments(int count);
    // Finite, within +-kMaxSize (non-finite: the fallback).
    static double ClampSize(double size, double fallback);
    void Clamp();
    // The fields after the record version, in their stored order; a load clamps them.
    void Serialize(KTArchive& ar);
    // The local point lies in the box of the three sizes, bounds included.
    bool Contains(const CVector& local) const;
    void Scale(double factor);
    // A size below 1e-10 in magnitude leaves nothing sound to build.
    bool IsFlat() const;

    // The setters of an object that keeps these parameters, its change codes starting at firstCode:
    // the old value recorded for undo, the new one clamped and stored, the change notified.
    void SetSize(CMeshObject& owner, int firstCode, Field field, double value);
    void SetCount(CMeshObject& owner, int firstCode, Field field, int count);
    static bool IsOwnCode(int code, int firstCode) { return code >= firstCode && code <= firstCode + 5; }
    // Applies an undo or redo record of the six codes through the setters, then regenerates the owner;
    // false for any other code.
    bool ApplyRecord(CMeshObject& owner, int firstCode, KTUndoData* record);
};
