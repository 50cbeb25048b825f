#pragma once
// The importer interface between a host authoring tool and an importer plug-in. The host loads the
// plug-in library, takes its interface object from MFIGetImporterInterface and hands it a host object
// from which the plug-in obtains eight modules by name. Every module, and the fill, stroke and path
// builder objects, is called by the position of its operation in its table: the virtual functions below
// stand in that order, with placeholders at the positions the plug-in never calls. No class has a
// virtual destructor, so that the tables hold the operations only; objects are released through the
// module that made them. Statuses are int, 0 for success. Layers, frames and shapes are opaque handles.

#include <cstdint>

using MFIStatus = int;
constexpr MFIStatus kMFISuccess = 0;
// What a placeholder answers when a host does not implement it.
constexpr MFIStatus kMFINotImplemented = -1;

// Version asked for with every module.
constexpr uint32_t kMFIModuleVersion = 0x10000;

using MFILayer = struct MFILayerHandle*;
using MFIFrame = struct MFIFrameHandle*;
using MFIShape = struct MFIShapeHandle*;

struct MFIColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;
};

// A point of a shape, in twips.
struct MFIPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Scale and skew in 16.16 fixed point, translation in twips.
struct MFIMatrix {
    int32_t scaleX = 0x10000;
    int32_t skew0 = 0;
    int32_t skew1 = 0;
    int32_t scaleY = 0x10000;
    int32_t translateX = 0;
    int32_t translateY = 0;
};

struct MFIGradientPoints {
    static constexpr int kMaxPoints = 8;
    uint8_t count = 0;
    uint8_t ratios[kMaxPoints] = {};
    // Entries past the count are opaque black.
    MFIColor colors[kMaxPoints];
};

struct MFILayerProperties {
    uint32_t value = 0;
    uint8_t flags[3] = {};
};

// Filled in by the movie module: the timeline the layers go into, and whether shapes are placed
// relative to the centre of the movie.
struct MFIMovieInfo {
    uint32_t timeline = 0;
    uint32_t reserved1 = 0;
    uint32_t reserved2 = 0;
    uint8_t centre = 0;
};

// The host's record of a chosen file.
struct MFIFileRecord {
    const char* path = nullptr;
};

class MFIFill {
public:
    virtual MFIStatus Reserved1() { return kMFINotImplemented; }
    virtual MFIStatus SetSolidColor(const MFIColor* color) = 0;
    virtual MFIStatus SetLinearGradient(const MFIGradientPoints* points, const MFIMatrix* matrix) = 0;
    virtual MFIStatus Reserved4() { return kMFINotImplemented; }
    virtual MFIStatus SetRadialGradient(const MFIGradientPoints* points, const MFIMatrix* matrix) = 0;

protected:
    ~MFIFill() = default;
};

class MFIStroke {
public:
    virtual MFIStatus Reserved1() { return kMFINotImplemented; }
    virtual MFIStatus Reserved2() { return kMFINotImplemented; }
    virtual MFIStatus Reserved3() { return kMFINotImplemented; }
    virtual MFIStatus SetColor(const MFIColor* color) = 0;
    virtual MFIStatus SetWidth(int32_t twips) = 0;

protected:
    ~MFIStroke() = default;
};

class MFIPathBuilder {
public:
    virtual MFIStatus Reserved1() { return kMFINotImplemented; }
    // One edge from start to end; a curve through control unless straight (then control means nothing).
    virtual MFIStatus AddEdge(const MFIPoint* start, const MFIPoint* end, const MFIPoint* control,
                              bool straight, MFIStroke* stroke, MFIFill* fill0, MFIFill* fill1) = 0;

protected:
    ~MFIPathBuilder() = default;
};

// The object the host hands to BindModules.
class MFIHost {
public:
    // The module of that name, or a non-zero status.
    virtual MFIStatus GetModule(const char* name, uint32_t version, void** module) = 0;

protected:
    ~MFIHost() = default;
};

class MFIDialogModule {
public:
    // Begins the progress dialog, or gives the open one a new range.
    virtual MFIStatus BeginProgress(int32_t first, int32_t maximum, int32_t flags) = 0;
    virtual MFIStatus SetProgress(int32_t position) = 0;
    virtual MFIStatus Reserved3() { return kMFINotImplemented; }
    virtual MFIStatus EndProgress() = 0;
    // cancelled becomes non-zero once the user cancelled.
    virtual MFIStatus PollCancel(uint8_t* cancelled) = 0;

protected:
    ~MFIDialogModule() = default;
};

class MFIFrameModule {
public:
    virtual MFIStatus GetFrameCount(uint16_t* count, MFILayer layer) = 0;
    virtual MFIStatus GetFrame(MFIFrame* frame, MFILayer layer, int32_t index) = 0;
    virtual MFIStatus Reserved3() { return kMFINotImplemented; }
    // A key frame at first lasting count frames (0: only splits the layer there).
    virtual MFIStatus MakeKeyFrame(MFIFrame* frame, MFILayer layer, int32_t first, int32_t count) = 0;

protected:
    ~MFIFrameModule() = default;
};

class MFILayerModule {
public:
    virtual MFIStatus GetCurrentLayer(uint32_t* value, uint32_t timeline) = 0;
    virtual MFIStatus Reserved2() { return kMFINotImplemented; }
    virtual MFIStatus Reserved3() { return kMFINotImplemented; }
    virtual MFIStatus Reserved4() { return kMFINotImplemented; }
    virtual MFIStatus CreateLayer(MFILayer* layer, uint32_t timeline, int32_t kind) = 0;
    virtual MFIStatus SetLayerName(MFILayer layer, const char* name) = 0;
    virtual MFIStatus Reserved7() { return kMFINotImplemented; }
    virtual MFIStatus SetLayerProperties(MFILayer layer, const MFILayerProperties* properties) = 0;

protected:
    ~MFILayerModule() = default;
};

// Bound by the plug-in, never called.
class MFILibraryModule {
public:
    virtual MFIStatus Reserved1() { return kMFINotImplemented; }

protected:
    ~MFILibraryModule() = default;
};

class MFIMovieModule {
public:
    virtual MFIStatus GetMovieInfo(MFIMovieInfo* info) = 0;

protected:
    ~MFIMovieModule() = default;
};

// Bound by the plug-in, never called.
class MFISceneModule {
public:
    virtual MFIStatus Reserved1() { return kMFINotImplemented; }

protected:
    ~MFISceneModule() = default;
};

class MFIShapeModule {
public:
    virtual MFIStroke* CreateStroke() = 0;
    virtual MFIStatus ReleaseStroke(MFIStroke* stroke) = 0;
    // A fill that paints nothing until it is set.
    virtual MFIFill* CreateFill() = 0;
    virtual MFIStatus ReleaseFill(MFIFill* fill) = 0;
    virtual MFIStatus Reserved5() { return kMFINotImplemented; }
    virtual MFIStatus Reserved6() { return kMFINotImplemented; }
    virtual MFIStatus Reserved7() { return kMFINotImplemented; }
    virtual MFIStatus Reserved8() { return kMFINotImplemented; }
    // Null when none can be made.
    virtual MFIPathBuilder* CreatePathBuilder() = 0;
    // Also called with null.
    virtual MFIStatus ReleasePathBuilder(MFIPathBuilder* builder) = 0;
    // A shape in the frame from the builder's edges.
    virtual MFIStatus CreateShape(MFIShape* shape, MFIFrame frame, int32_t flags,
                                  MFIPathBuilder* builder) = 0;
    virtual MFIStatus Reserved12() { return kMFINotImplemented; }
    virtual MFIStatus Reserved13() { return kMFINotImplemented; }
    virtual MFIStatus Reserved14() { return kMFINotImplemented; }
    virtual MFIStatus Reserved15() { return kMFINotImplemented; }
    virtual MFIStatus Reserved16() { return kMFINotImplemented; }
    virtual MFIStatus Reserved17() { return kMFINotImplemented; }
    virtual MFIStatus SetShapeMatrix(MFIShape shape, const MFIMatrix* matrix) = 0;

protected:
    ~MFIShapeModule() = default;
};

class MFIUtilsModule {
public:
    virtual MFIStatus Reserved1() { return kMFINotImplemented; }
    // Shows or logs a message.
    virtual MFIStatus Trace(const char* text) = 0;

protected:
    ~MFIUtilsModule() = default;
};

// The plug-in's interface object.
class MFIPlugInInterface {
public:
    virtual bool BindModules(MFIHost* host) = 0;
    // codeCount holds the capacity of codes on entry and the number written on return. The name and
    // pattern buffers must hold kMFIFileTypeTextSize characters.
    virtual bool GetFileTypeInfo(uint32_t index, uint8_t* flags, char* pattern, char* name, uint32_t* codes,
                                 uint32_t* codeCount) = 0;
    virtual bool ValidateFile(const MFIFileRecord* file) = 0;
    // 0 imported, 1 cancelled, 2 failed.
    virtual int ImportFile(const MFIFileRecord* file, uint32_t reserved) = 0;

protected:
    ~MFIPlugInInterface() = default;
};

constexpr int kMFIFileTypeTextSize = 64;

// The plug-in library's one export.
extern "C" __attribute__((visibility("default"))) int MFIGetImporterInterface(MFIPlugInInterface** out);
using MFIGetImporterInterfaceFunction = int (*)(MFIPlugInInterface** out);
