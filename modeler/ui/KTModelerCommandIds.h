#pragma once
// Command ids of the modeler's windows: the document view's command table, the viewport menu and the
// status panes. Menus, tool bars and accelerators in the resources use the same numbers. Runs of
// related commands are named by their first id, with the others at fixed offsets from it.

namespace modelercmd {

// Primitive tools.
inline constexpr int kSphereTool = 10500;
inline constexpr int kCylinderTool = 10501;
inline constexpr int kCubeTool = 10502;
inline constexpr int kConeTool = 10503;
inline constexpr int kTorusTool = 10504;
inline constexpr int kPolyhedronTool = 10505;
inline constexpr int kPyramidTool = 10507;
inline constexpr int kPlaneTool = 10509;
inline constexpr int kGeoSphereTool = 10510;

// Editing modes, undo and the stored settings. Ids from kBusyFirst to kBusyLast show the wait cursor.
inline constexpr int kBusyFirst = 10550;
inline constexpr int kMeshEditMode = 10550;
inline constexpr int kUndo = 10551;
inline constexpr int kRedo = 10552;
inline constexpr int kClearUndo = 10553;
inline constexpr int kSaveSettings = 10554;
inline constexpr int kResetSettings = 10555;
inline constexpr int kBusyLast = 10799;

// Mirror duplicates at a side: (0, 0), (0, 1), (1, 1), (1, 0), (2, 1), (2, 0).
inline constexpr int kMirrorAtSideFirst = 10560;
inline constexpr int kMirrorAtSideLast = 10565;
// Mirror duplicates and flips along x, y, z.
inline constexpr int kMirrorX = 10566;
inline constexpr int kMirrorY = 10567;
inline constexpr int kMirrorZ = 10568;
inline constexpr int kFlipX = 10569;
inline constexpr int kFlipY = 10570;
inline constexpr int kFlipZ = 10571;

// Selection.
inline constexpr int kDeleteSelection = 10610;
inline constexpr int kHideSelected = 10611;
inline constexpr int kEdgeTurnMode = 10612;
inline constexpr int kSelectVertices = 10613; // selection modes 0 to 6 follow in order
inline constexpr int kSelectSoftVertices = 10614;
inline constexpr int kSelectEdges = 10615;
inline constexpr int kSelectFaces = 10616;
inline constexpr int kSelectSurfaceGroups = 10617;
inline constexpr int kSelectSmoothingGroups = 10618;
inline constexpr int kSelectObjects = 10619;
inline constexpr int kSelectAll = 10620;
inline constexpr int kInvertSelection = 10621;
inline constexpr int kFalloffSelection = 10622;

// Transform tools: free, then constrained to x, y, z.
inline constexpr int kMover = 10624;
inline constexpr int kMoverX = 10626;
inline constexpr int kMoverY = 10627;
inline constexpr int kMoverZ = 10628;
inline constexpr int kRotator = 10629;
inline constexpr int kRotatorX = 10630;
inline constexpr int kRotatorY = 10631;
inline constexpr int kRotatorZ = 10632;
inline constexpr int kScaler = 10633;
inline constexpr int kUniformScaler = 10634;
inline constexpr int kScalerX = 10635;
inline constexpr int kScalerY = 10636;
inline constexpr int kScalerZ = 10637;
inline constexpr int kExtrude = 10640;
inline constexpr int kExtrudeAlongNormals = 10641;
inline constexpr int kExtrudeX = 10642;
inline constexpr int kExtrudeY = 10643;
inline constexpr int kExtrudeZ = 10644;

// Mesh operations.
inline constexpr int kSplitSelectedEdges = 10650;
inline constexpr int kTurnSelectedEdge = 10651;
inline constexpr int kAlignGroupsX = 10652;
inline constexpr int kAlignGroupsY = 10653;
inline constexpr int kAlignGroupsZ = 10654;
inline constexpr int kSnapToGrid = 10655;
inline constexpr int kCenterSelection = 10656;
inline constexpr int kCenterSelectionX = 10660;
inline constexpr int kCenterSelectionY = 10661;
inline constexpr int kCenterSelectionZ = 10662;
inline constexpr int kResetGroups = 10666;
// Texture mapping reset with flags 1, 2, 4, 7, and projections 1, 3, 4, 2.
inline constexpr int kResetTextureMappingFirst = 10667;
inline constexpr int kResetTextureMappingLast = 10670;
inline constexpr int kProjectTextureFirst = 10671;
inline constexpr int kProjectTextureLast = 10674;

// Pane layouts 1 to 7 (0 is the viewport menu's single viewport).
inline constexpr int kLayout1 = 10690;
inline constexpr int kLayout2 = 10691;
inline constexpr int kLayout3 = 10692;
inline constexpr int kLayout4 = 10693;
inline constexpr int kLayout5 = 10694;
inline constexpr int kLayout6 = 10695;
inline constexpr int kLayout7 = 10696;

inline constexpr int kHideAll = 10706;
inline constexpr int kUnhideAll = 10707;
// Duplicates 0 to 3.
inline constexpr int kDuplicateFirst = 10708;
inline constexpr int kDuplicateLast = 10711;
inline constexpr int kFlipSelectedFaces = 10714;
inline constexpr int kCollapseToPoint = 10715;
inline constexpr int kConstrainX = 10716;
inline constexpr int kConstrainY = 10717;
inline constexpr int kConstrainZ = 10718;

// The viewport menu.
inline constexpr int kDisplayModeFirst = 10722; // display modes 0 to 3
inline constexpr int kDisplayModeLast = 10725;
inline constexpr int kShowCameras = 10728;      // camera display bit 0x10000
inline constexpr int kShowBounds = 10729;       // camera display bit 0x8000
inline constexpr int kShowPaths = 10730;        // camera display bit 0x400000
inline constexpr int kShowLights = 10732;       // option 10732
inline constexpr int kShowGrid = 10733;         // option 10733
inline constexpr int kShowEdges = 10734;        // option 10734
inline constexpr int kShowAxes = 10735;         // option 10735
inline constexpr int kPerspective = 10800;      // option 10800
inline constexpr int kShowOtherObjects = 10966; // option 10966
inline constexpr int kResetCamera = 10736;
inline constexpr int kFrameScene = 10737;
inline constexpr int kFrameEditedObject = 10738;
inline constexpr int kLayoutSingleViewport = 10739; // layout 0
// Cameras of the view kinds 1, 0, 2, 3, 4, 5, 6, in id order.
inline constexpr int kSelectCameraFirst = 10767;
inline constexpr int kSelectCameraLast = 10773;
// Grid planes of view bits 0x100, 0x200, 0x400.
inline constexpr int kGridPlaneFirst = 10807;
inline constexpr int kGridPlaneLast = 10809;
// The viewport's caption button.
inline constexpr int kViewportCaption = 10798;

inline constexpr int kWeldNearby = 10741;
inline constexpr int kNewGroupFromSelection = 10746;
inline constexpr int kMergeIntoNewGroup = 10747;
inline constexpr int kTextureEditMode = 10765;
// Flattens along x, y, z, smooths by 0.25 to 1.0, inflates and deflates.
inline constexpr int kFlattenFirst = 10776;
inline constexpr int kFlattenLast = 10778;
inline constexpr int kSmoothFirst = 10779;
inline constexpr int kSmoothLast = 10782;
inline constexpr int kInflate = 10783;
inline constexpr int kDeflate = 10784;
inline constexpr int kSplitMarkedEdges = 10790;
// Subdivisions 0, 1, 3, 2.
inline constexpr int kSubdivideFirst = 10791;
inline constexpr int kSubdivideLast = 10794;
inline constexpr int kRemoveDegenerateFaces = 10795;
inline constexpr int kDetachSelection = 10796;
inline constexpr int kAttachHit = 10797;
inline constexpr int kNewGroupFromSelectionKept = 10799;

// Arrow nudges.
inline constexpr int kNudgeUp = 10821;
inline constexpr int kNudgeDown = 10822;
inline constexpr int kNudgeLeft = 10823;
inline constexpr int kNudgeRight = 10824;

// Status panes.
inline constexpr int kPointerPositionPane = 10065;
inline constexpr int kSelectionCountsPane = 10066;

} // namespace modelercmd
