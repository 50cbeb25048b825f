/*
 * Copies, invalidates and archives the polygon modeler's editing options. A stored state starts
 * with its own version number, followed by four viewport records that each begin with a version of
 * theirs, so the two layouts can change independently. Reading follows the order of writing
 * exactly, because the archive holds bare values without names. Copying goes through the
 * assignment operators, which list the fields one by one; a new field therefore has to be added to
 * the assignment, to both halves of Serialize and to the version number.
 */
#include "modeler/KTModelerState.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "scene/C3DObject.h"

KT_IMPLEMENT_SERIAL(KTModelerViewportState, KTObject,
                    KT_VERSIONABLE_SCHEMA | KTModelerViewportState::kArchiveVersion)
KT_IMPLEMENT_SERIAL(KTModelerState, KTObject, KT_VERSIONABLE_SCHEMA | KTModelerState::kArchiveVersion)

namespace {

// Fills viewBits when a viewport record older than version 2 is read.
constexpr int32_t kOldViewBits = 0x700;
// Fills viewingDistances when a viewport record older than version 3 is read.
constexpr double kOldViewingDistance = 15.0;

// Objects read from old records drop a modeler state that was never stored into.
bool IsSavedState(const KTObject* state) {
    // The order matters: null is ruled out first, and the cast is valid only once the runtime
    // class is known.
    return state && state->IsKindOf(KT_RUNTIME_CLASS(KTModelerState)) &&
           static_cast<const KTModelerState*>(state)->IsValid();
}

// Nothing reads this constant. It exists so that its initialiser registers the check during static
// initialisation.
[[maybe_unused]] const bool g_checkInstalled = [] {
    C3DObject::SetModelerStateCheck(&IsSavedState);
    return true;
}();

} // namespace

// --- One viewport

KTModelerViewportState::KTModelerViewportState() = default;

// The members first take their in-class initial values and are then overwritten by the assignment,
// which stays the single list of copied fields.
KTModelerViewportState::KTModelerViewportState(const KTModelerViewportState& other) : KTObject(other) {
    *this = other;
}

KTModelerViewportState& KTModelerViewportState::operator=(const KTModelerViewportState& other) {
    if (this == &other)
        return *this;
    viewKind = other.viewKind;
    displayMode = other.displayMode;
    option10735 = other.option10735;
    option10732 = other.option10732;
    option10966 = other.option10966;
    option10733 = other.option10733;
    option10800 = other.option10800;
    option10734 = other.option10734;
    valid = other.valid;
    for (int i = 0; i < kViewKinds; ++i) {
        cameraPlacements[i] = other.cameraPlacements[i];
        viewBits[i] = other.viewBits[i];
        displayBits[i] = other.displayBits[i];
        viewingDistances[i] = other.viewingDistances[i];
    }
    return *this;
}

KTModelerViewportState::~KTModelerViewportState() = default;

void KTModelerViewportState::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(kArchiveVersion);
        for (CTransform& placement : cameraPlacements)
            placement.Serialize(ar);
        ar << option10735 << viewKind << displayMode;
        ar << option10732 << option10733 << option10800 << option10734 << valid;
        // What follows was appended version by version: viewBits with 2, viewingDistances with 3,
        // displayBits with 4 and option10966 with 5. The order must stay, or older records can no
        // longer be read.
        for (int32_t bits : viewBits)
            ar << bits;
        for (double distance : viewingDistances)
            ar << distance;
        for (int32_t bits : displayBits)
            ar << bits;
        ar << option10966;
        return;
    }
    const uint32_t version = ar.ReadDWord();
    // Zero and versions newer than this code are rejected before any field is overwritten.
    if (version < 1 || version > kArchiveVersion)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    for (CTransform& placement : cameraPlacements)
        placement.Serialize(ar);
    ar >> option10735 >> viewKind >> displayMode;
    ar >> option10732 >> option10733 >> option10800 >> option10734 >> valid;
    // Values for fields that an older record lacks. A version 3 record, for example, replaces
    // viewBits and viewingDistances below but keeps displayBits at 0 and option10966 at 1.
    for (int i = 0; i < kViewKinds; ++i) {
        viewBits[i] = kOldViewBits;
        viewingDistances[i] = kOldViewingDistance;
        displayBits[i] = 0;
    }
    option10966 = 1;
    if (version >= 2)
        for (int32_t& bits : viewBits)
            ar >> bits;
    if (version >= 3)
        for (double& distance : viewingDistances)
            ar >> distance;
    if (version >= 4)
        for (int32_t& bits : displayBits)
            ar >> bits;
    if (version >= 5)
        ar >> option10966;
}

// --- The whole state

KTModelerState::KTModelerState() = default;

KTModelerState::KTModelerState(const KTModelerState& other) : KTObject(other) {
    *this = other;
}

KTModelerState& KTModelerState::operator=(const KTModelerState& other) {
    if (this == &other)
        return *this;
    for (int i = 0; i < kViewports; ++i)
        viewports[i] = other.viewports[i];
    activeViewport = other.activeViewport;
    fullRecompute = other.fullRecompute;
    constraintAxes = other.constraintAxes;
    selectThrough = other.selectThrough;
    reserved = other.reserved;
    meshEditMode = other.meshEditMode;
    preHighlight = other.preHighlight;
    moveAlongNormals = other.moveAlongNormals;
    smoothNormalsForMoves = other.smoothNormalsForMoves;
    nudgeStep = other.nudgeStep;
    updateAllViewports = other.updateAllViewports;
    uniformScale = other.uniformScale;
    weldTolerance = other.weldTolerance;
    falloffStrength = other.falloffStrength;
    falloffRings = other.falloffRings;
    falloffWeighting = other.falloffWeighting;
    inflateStep = other.inflateStep;
    viewportLayout = other.viewportLayout;
    valid = other.valid;
    return *this;
}

KTModelerState::~KTModelerState() = default;

// Clears only the validity flags; the options keep their values until something is stored over
// them.
void KTModelerState::Invalidate() {
    valid = 0;
    for (KTModelerViewportState& viewport : viewports)
        viewport.valid = 0;
}

void KTModelerState::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(kArchiveVersion);
        for (KTModelerViewportState& viewport : viewports)
            viewport.Serialize(ar);
        ar << fullRecompute;
        constraintAxes.Serialize(ar);
        // The zero byte holds a place in the layout. The member reserved is not written, and
        // reading leaves it unchanged.
        ar << selectThrough << uint8_t(0) << preHighlight << moveAlongNormals << smoothNormalsForMoves;
        ar << nudgeStep << updateAllViewports << uniformScale;
        ar << weldTolerance << falloffStrength << falloffRings << falloffWeighting << inflateStep
           << viewportLayout;
        ar << valid << meshEditMode << activeViewport;
        return;
    }
    const uint32_t version = ar.ReadDWord();
    if (version < 1 || version > kArchiveVersion)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    for (KTModelerViewportState& viewport : viewports)
        viewport.Serialize(ar);
    ar >> fullRecompute;
    constraintAxes.Serialize(ar);
    // The value must still be consumed, or each later field would be read four bytes too early.
    if (version == 1)
        ar.ReadDWord(); // a field of the first records that nothing uses
    uint8_t ignored = 0;
    ar >> selectThrough >> ignored >> preHighlight >> moveAlongNormals >> smoothNormalsForMoves;
    ar >> nudgeStep >> updateAllViewports >> uniformScale;
    ar >> weldTolerance >> falloffStrength >> falloffRings >> falloffWeighting >> inflateStep >>
        viewportLayout;
    ar >> valid;
    // Defaults for older records: version 2 keeps both, while version 3 reads meshEditMode and
    // keeps viewport 0 active.
    meshEditMode = 1;
    activeViewport = 0;
    if (version >= 3)
        ar >> meshEditMode;
    if (version >= 4)
        ar >> activeViewport;
}
