/*
 * Holds the settings and targets of a drawing pass, which can be copied as a whole. Replacing the
 * camera through SetCamera is the one change here that goes through undo recording; undo and redo
 * both lead back to that method. Copying assigns the fields directly and records nothing.
 */
#include "render/CDrawingParameters.h"

KT_IMPLEMENT_DYNAMIC(CDrawingParameters, KTUndoObject)

CDrawingParameters::CDrawingParameters() {
    backgroundColor.SetCOLORREF(0);
}

// The base is default-constructed, so the source's undo state is not taken over.
CDrawingParameters::CDrawingParameters(const CDrawingParameters& other) : KTUndoObject() {
    backgroundColor.SetCOLORREF(0);
    CopyFrom(other);
}

CDrawingParameters& CDrawingParameters::operator=(const CDrawingParameters& other) {
    if (this != &other)
        CopyFrom(other);
    return *this;
}

CDrawingParameters::~CDrawingParameters() = default;

void CDrawingParameters::CopyFrom(const CDrawingParameters& other) {
    drawFlags = other.drawFlags;
    renderFlags = other.renderFlags;
    extraDrawFlags = other.extraDrawFlags;
    projection = other.projection;
    backgroundColor = other.backgroundColor;
    cancelEvent = other.cancelEvent;
    viewScale = other.viewScale;
    glyphScale = other.glyphScale;
    referenceSize = other.referenceSize;
    playbackFactor = other.playbackFactor;
    snapAngle = other.snapAngle;
    constraintKind = other.constraintKind;
    constraintVector = other.constraintVector;
    dragStartPoint = other.dragStartPoint;
    dragCurrentPoint = other.dragCurrentPoint;
    for (int i = 0; i < 4; ++i)
        renderRegion[i] = other.renderRegion[i];
    // Just these three members are carried over, unlike ResetRenderProgress, which replaces the
    // whole structure.
    renderProgress.pixelTotal = other.renderProgress.pixelTotal;
    renderProgress.pixelsDone = other.renderProgress.pixelsDone;
    renderProgress.accumulatedTime = other.renderProgress.accumulatedTime;
    targetWindow = other.targetWindow;
    glTarget = other.glTarget;
    targetBitmap = other.targetBitmap;
    compositeBitmap = other.compositeBitmap;
    accumulationWeight = other.accumulationWeight;
    targetFlags = other.targetFlags;
    targetOwner = other.targetOwner;
    glContext = other.glContext;
    ownerView = other.ownerView;
    progressTarget = other.progressTarget;
    pickMode = other.pickMode;
    pickData = other.pickData;
    camera = other.camera;
    transparentSeen = other.transparentSeen;
}

void CDrawingParameters::SetCamera(KTUndoObject* newCamera) {
    if (newCamera == camera)
        return;
    // Read once so that the record and the notification always come as a pair. The old camera must
    // be recorded before the assignment, and listeners are told after it. Setting the same camera
    // again leaves no record.
    const bool recording = IsUndoEnabled();
    if (recording)
        RecordObject(camera, kChangeCamera, nullptr, true);
    camera = newCamera;
    if (recording)
        NotifyChange(kChangeCamera);
}

void CDrawingParameters::ApplyUndo(KTUndoData* record) {
    // Going through SetCamera records the camera being replaced while undo is enabled. After a
    // change from A to B, undo restores A and records B, so the redo can run this same code to
    // bring B back.
    if (record && record->GetChangeCode() == kChangeCamera)
        SetCamera(record->GetObject());
}

void CDrawingParameters::ApplyRedo(KTUndoData* record) {
    ApplyUndo(record);
}

void CDrawingParameters::ResetRenderProgress(int32_t pixelCount) {
    // The fresh structure clears the progress of the previous run; the total has to be set
    // afterwards or it would be wiped too.
    renderProgress = KTRenderProgress();
    renderProgress.pixelTotal = pixelCount;
}
