/*
 * Plug-in calls land in the module objects, which ask one shared counter for their status and
 * write what they were given into plain vectors that a test reads back through the accessors.
 * Layers, frames and shapes are known by 1-based positions in those vectors, while fills, strokes
 * and path builders are real objects from recycling pools. A paint becomes text when an edge is
 * added, and a builder's edges are copied when a shape is made, so both may be released
 * afterwards. Calls are counted from construction on, so scripts belong before the plug-in runs.
 */
#pragma once
// A host authoring tool of our own for the importer plug-in: it hands out the eight modules the plug-in
// asks for and records what the plug-in makes with them: layers (name, order), key frames (layer, first
// frame, count), shapes (their frame, edges with resolved strokes and fills, matrix), progress and
// messages. Every status and every cancel answer can be scripted per operation and call. Misuse of its
// objects (a fill used after its release, a handle it never gave out) is collected in errors().
//
// Layers hold frames the way an authoring tool's timeline does: a layer's frame count is the end of
// its last key frame, and each frame index belongs to the key frame starting at or before it.

#include "importer_plugin/MFIPlugInInterface.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

namespace klvthost {

// A fill or stroke as the host holds it, resolved to what it paints.
struct Paint {
    // A fill stays at kNone until one of its setters runs. A stroke is put on kStroke by its
    // Reset, so for strokes it is the width that decides whether anything is painted.
    enum Kind { kNone, kSolid, kLinear, kRadial, kStroke };
    Kind kind = kNone;
    MFIColor color;
    // The points and the matrix count only for the two gradient kinds, the colour only for solid
    // fills and strokes. Changing the kind leaves the other fields as they were, so look at kind
    // before reading them.
    MFIGradientPoints points;
    MFIMatrix matrix;
    int32_t width = -1; // strokes; -1 until set

    // "none", "solid rrggbbaa", "linear|radial n ratio:rrggbbaa ... m(a b c d tx ty)", "stroke rrggbbaa/w".
    std::string Text() const {
        char text[512];
        // Packs a colour with red in the top byte: red 255, green 128, blue 0, alpha 255 gives
        // ff8000ff.
        auto word = [](const MFIColor& c) {
            return uint32_t(c.red) << 24 | uint32_t(c.green) << 16 | uint32_t(c.blue) << 8 | c.alpha;
        };
        switch (kind) {
        case kSolid:
            std::snprintf(text, sizeof text, "solid %08x", word(color));
            return text;
        case kStroke:
            // A colour without a width still reads as "none". Width 0 counts as set and is written
            // as "/0".
            if (width < 0)
                return "none";
            std::snprintf(text, sizeof text, "stroke %08x/%d", word(color), width);
            return text;
        case kLinear:
        case kRadial: {
            std::string out = kind == kLinear ? "linear " : "radial ";
            // The count is written as the plug-in gave it, while the loop below stops at
            // kMaxPoints. A gradient claiming too many points thus shows its claim without reading
            // past the arrays.
            out += std::to_string(points.count);
            for (int i = 0; i < points.count && i < MFIGradientPoints::kMaxPoints; ++i) {
                std::snprintf(text, sizeof text, " %d:%08x", points.ratios[i], word(points.colors[i]));
                out += text;
            }
            std::snprintf(text, sizeof text, " m(%d %d %d %d %d %d)", matrix.scaleX, matrix.skew0,
                          matrix.skew1, matrix.scaleY, matrix.translateX, matrix.translateY);
            return out + text;
        }
        default:
            return "none";
        }
    }
};

// Holds texts and not pointers, so an edge keeps what its paints were when it was added, even
// after they are changed, released or reused.
struct Edge {
    MFIPoint start, end, control;
    bool straight = true;
    std::string stroke, fill0, fill1;
};

struct Layer {
    std::string name;
    uint32_t timeline = 0;
    int32_t kind = 0;
    bool named = false;
    // True only if the latest properties that reached the layer were all zero; a later call with
    // any other value clears it again.
    bool propertiesSet = false;
    int frameCount = 0;
    // Sorted, because GetFrame searches it for the last start at or before an index. The end of
    // the last key frame is kept in frameCount and is not in here.
    std::set<int> keyStarts;
};

// One entry for each accepted MakeKeyFrame, in call order. This is a log of requests and not the
// resulting timeline, which is in the layer's keyStarts and frameCount. The comparison lets a test
// match whole lists.
struct KeyFrame {
    int layer; // creation order, from 0
    int first;
    int count; // 0: a split
    bool operator==(const KeyFrame&) const = default;
};

struct Shape {
    int layer = -1;
    int frame = -1; // the first index of its key frame
    bool builder = false;
    std::vector<Edge> edges;
    // Filled in even when edges are not kept, so it can be larger than edges.size().
    int edgeCount = 0;
    bool hasMatrix = false;
    MFIMatrix matrix;
};

class RecordingHost : public MFIHost {
public:
    // The modules get the host before the records declared after them are constructed. That works
    // because their constructors store the reference and do nothing else with it.
    RecordingHost()
        : m_dialog(*this), m_frames(*this), m_layers(*this), m_movie(*this), m_shapes(*this), m_utils(*this) {
    }
    // The modules and the pooled objects refer back to this host, so a copy would hold modules
    // that record into the original.
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;
    ~RecordingHost() = default;

    // ---- scripting ----

    // The call-th call (from 1) of the operation answers status; with onward, every later call too.
    void FailAt(const std::string& operation, int call, MFIStatus status = 1, bool onward = false) {
        // An operation has one script at a time: a second FailAt for the same name replaces the
        // first. The name must be one that is passed to Status, such as "SetStrokeColor" for a
        // stroke's SetColor; any other name has no effect.
        m_script[operation] = Script{call, status, onward};
    }
    // The poll-th cancel poll (from 1) answers that the user cancelled.
    void CancelAt(int poll) { m_cancelPoll = poll; }
    // The named module is refused before the call is counted, so it does not shift the numbering
    // that FailAt uses for "GetModule".
    void RemoveModule(const std::string& name) { m_missing.insert(name); }
    // These values are handed out by GetMovieInfo, and GetCurrentLayer expects the same timeline
    // back.
    void SetMovieInfo(uint32_t timeline, bool centre) { m_timeline = timeline, m_centre = centre; }
    // CreatePathBuilder answers null.
    void RefuseBuilders() { m_noBuilders = true; }
    // CreateFill and CreateStroke answer null.
    void RefusePaints() { m_noPaints = true; }
    // Without edges, shapes keep their frame, matrix and edge count only (long imports).
    void KeepEdges(bool keep) { m_recordEdges = keep; }

    // ---- records ----

    const std::vector<std::string>& requestedModules() const { return m_requested; }
    // This is the live vector: a reference to one of its elements does not outlast the next
    // CreateLayer.
    const std::vector<Layer>& layers() const { return m_layerList; }
    // A layer that was never named gives an empty string, so positions here match those in
    // layers().
    std::vector<std::string> layerNames() const {
        std::vector<std::string> names;
        for (const Layer& l : m_layerList)
            names.push_back(l.name);
        return names;
    }
    const std::vector<KeyFrame>& keyFrames() const { return m_keyFrames; }
    const std::vector<Shape>& shapes() const { return m_shapeList; }
    const std::vector<std::string>& messages() const { return m_messages; }
    // Every BeginProgress as (first, maximum, flags), every SetProgress position, EndProgress calls.
    const std::vector<std::vector<int32_t>>& progressRanges() const { return m_ranges; }
    const std::vector<int32_t>& progress() const { return m_progress; }
    int progressEnds() const { return m_ends; }
    // Looks up without inserting, and answers 0 for an operation that was never counted. Calls
    // turned away before they reach Status are not included.
    int calls(const std::string& operation) const {
        auto it = m_calls.find(operation);
        return it == m_calls.end() ? 0 : it->second;
    }
    // Misuse is noted here and does not stop the run, so a test has to look at this list itself.
    const std::vector<std::string>& errors() const { return m_errors; }
    // Fills, strokes and builders made and not yet released.
    int liveObjects() const { return m_live; }

    MFIStatus GetModule(const char* name, uint32_t version, void** module) override {
        const std::string n = name ? name : "";
        // Noted before any check, so refused and unknown names are in the list too, in the order
        // they were asked for.
        m_requested.push_back(n);
        // A wrong version is only noted; the module is still handed out, so that the run can go
        // on.
        if (version != kMFIModuleVersion)
            Error("module " + n + " asked with version " + std::to_string(version));
        if (m_missing.count(n))
            return 1;
        if (const MFIStatus s = Status("GetModule"); s != kMFISuccess)
            return s;
        // Each module is converted to its interface before it becomes a void pointer. The caller
        // can only turn that pointer back into the interface type, so the address has to be the
        // interface's own.
        void* found = nullptr;
        if (n == "MFIDialogModule")
            found = static_cast<MFIDialogModule*>(&m_dialog);
        else if (n == "MFIFrameModule")
            found = static_cast<MFIFrameModule*>(&m_frames);
        else if (n == "MFILayerModule")
            found = static_cast<MFILayerModule*>(&m_layers);
        else if (n == "MFILibraryModule")
            found = static_cast<MFILibraryModule*>(&m_library);
        else if (n == "MFIMovieModule")
            found = static_cast<MFIMovieModule*>(&m_movie);
        else if (n == "MFISceneModule")
            found = static_cast<MFISceneModule*>(&m_scene);
        else if (n == "MFIShapeModule")
            found = static_cast<MFIShapeModule*>(&m_shapes);
        else if (n == "MFIUtilsModule")
            found = static_cast<MFIUtilsModule*>(&m_utils);
        if (!found)
            return 1;
        *module = found;
        return kMFISuccess;
    }

private:
    struct Script {
        int call;
        MFIStatus status;
        bool onward;
    };

    // Counts the call and picks its answer. Methods differ in whether they record before or after
    // asking, which decides if a call scripted to fail leaves a trace.
    MFIStatus Status(const std::string& operation) {
        const int n = ++m_calls[operation];
        auto it = m_script.find(operation);
        // With FailAt("AddEdge", 3), calls 1 and 2 succeed, 3 fails and 4 succeeds again; with
        // onward, 4 and later fail as well.
        if (it != m_script.end() && (n == it->second.call || (it->second.onward && n > it->second.call)))
            return it->second.status;
        return kMFISuccess;
    }
    void Error(const std::string& text) { m_errors.push_back(text); }

    // Handles are 1-based indices.
    template <typename H> static H Handle(size_t index) { return reinterpret_cast<H>(uintptr_t(index + 1)); }
    // Undoes Handle. A null handle wraps round to the largest size_t, which is why callers test
    // for null and for the range before they use the result.
    template <typename H> static size_t Index(H handle) {
        return size_t(reinterpret_cast<uintptr_t>(handle)) - 1;
    }
    // The pointer goes into a vector that CreateLayer may move, so use it within the one call and
    // do not store it.
    Layer* FindLayer(MFILayer handle) {
        const size_t i = Index(handle);
        if (!handle || i >= m_layerList.size()) {
            Error("unknown layer handle");
            return nullptr;
        }
        return &m_layerList[i];
    }

    // Objects are reused once released, so that a long import holds only those alive at once; until
    // then a released object still answers, and notes its misuse.
    template <typename T, typename Interface> struct Pool {
        // A deque, because adding at its end leaves existing objects where they are. The plug-in,
        // the free list and the index all hold their addresses.
        std::deque<T> objects;
        std::vector<T*> free;
        // Maps the interface address the plug-in sees to the object behind it. Entries stay for
        // good, since a reused object keeps its address.
        std::unordered_map<const void*, T*> index;
        // Takes the object released last, if there is one, and wipes it; a new one is built only
        // when none is free. With one fill alive at a time, a thousand fills need a single object.
        T* Make(RecordingHost& host) {
            if (!free.empty()) {
                T* o = free.back();
                free.pop_back();
                o->Reset();
                return o;
            }
            T* o = &objects.emplace_back(host);
            index[static_cast<const Interface*>(o)] = o;
            return o;
        }
        // Only compares the address and never follows it, so null or a foreign pointer gives null
        // here.
        T* Find(const Interface* p) const {
            auto it = index.find(p);
            return it == index.end() ? nullptr : it->second;
        }
        // False when it was released already.
        bool Release(T* o) {
            if (o->m_released)
                return false;
            o->m_released = true;
            free.push_back(o);
            return true;
        }
    };

    // What a frame handle stands for: a layer and the first index of a key frame, fixed when the
    // handle is given out. A later split does not change it.
    struct FrameRecord {
        int layer;
        int first;
    };
    // Adds a record on each call, so two requests for the same frame give different handles that
    // lead to the same layer and start.
    MFIFrame FrameHandle(int layer, int first) {
        m_frameRecords.push_back(FrameRecord{layer, first});
        return Handle<MFIFrame>(m_frameRecords.size() - 1);
    }

    class Fill final : public MFIFill {
    public:
        explicit Fill(RecordingHost& host) : m_host(host) {}
        void Reset() { m_paint = Paint(), m_released = false; }
        MFIStatus SetSolidColor(const MFIColor* color) override {
            // The paint is changed before the status is asked for, so a call scripted to fail has
            // still set the colour. The other fill and stroke setters work the same way.
            Check();
            m_paint.kind = Paint::kSolid;
            m_paint.color = *color;
            return m_host.Status("SetSolidColor");
        }
        MFIStatus SetLinearGradient(const MFIGradientPoints* points, const MFIMatrix* matrix) override {
            return Gradient(Paint::kLinear, points, matrix);
        }
        MFIStatus SetRadialGradient(const MFIGradientPoints* points, const MFIMatrix* matrix) override {
            return Gradient(Paint::kRadial, points, matrix);
        }
        // Notes the misuse and lets the call go on; the object is still in its pool, so touching
        // it is valid.
        void Check() const {
            if (m_released)
                m_host.Error("fill used after its release");
        }
        RecordingHost& m_host;
        Paint m_paint;
        bool m_released = false;

    private:
        MFIStatus Gradient(Paint::Kind kind, const MFIGradientPoints* points, const MFIMatrix* matrix) {
            Check();
            m_paint.kind = kind;
            m_paint.points = *points;
            m_paint.matrix = *matrix;
            // Checked after the copy, so the edge text still shows the count that was claimed.
            if (points->count > MFIGradientPoints::kMaxPoints)
                m_host.Error("gradient of more than 8 points");
            return m_host.Status(kind == Paint::kLinear ? "SetLinearGradient" : "SetRadialGradient");
        }
    };

    class Stroke final : public MFIStroke {
    public:
        // A default Paint has kind kNone, so a new stroke needs the same Reset as a reused one to
        // become kStroke.
        explicit Stroke(RecordingHost& host) : m_host(host) { Reset(); }
        void Reset() {
            m_paint = Paint();
            m_paint.kind = Paint::kStroke;
            m_released = false;
        }
        MFIStatus SetColor(const MFIColor* color) override {
            Check();
            m_paint.color = *color;
            // Counted under its own name, as "SetStrokeWidth" is below, since a script knows an
            // operation by its name alone.
            return m_host.Status("SetStrokeColor");
        }
        MFIStatus SetWidth(int32_t twips) override {
            Check();
            m_paint.width = twips;
            return m_host.Status("SetStrokeWidth");
        }
        void Check() const {
            if (m_released)
                m_host.Error("stroke used after its release");
        }
        RecordingHost& m_host;
        Paint m_paint;
        bool m_released = false;
    };

    class PathBuilder final : public MFIPathBuilder {
    public:
        explicit PathBuilder(RecordingHost& host) : m_host(host) {}
        void Reset() { m_edges.clear(), m_released = false; }
        MFIStatus AddEdge(const MFIPoint* start, const MFIPoint* end, const MFIPoint* control, bool straight,
                          MFIStroke* stroke, MFIFill* fill0, MFIFill* fill1) override {
            if (m_released)
                m_host.Error("builder used after its release");
            Edge e;
            e.start = *start, e.end = *end, e.straight = straight;
            // The control point is read for curves only. A straight edge may pass null, and its
            // record keeps the default point.
            if (!straight)
                e.control = *control;
            // The lookups run even when edges are not kept, so released or unknown paints are
            // still noted in a long import. A null paint counts as unknown and gives "?".
            e.stroke = m_host.StrokeText(stroke);
            e.fill0 = m_host.FillText(fill0);
            e.fill1 = m_host.FillText(fill1);
            // The edge is stored before the status is asked for, so one that was scripted to fail
            // still counts in the builder.
            m_edges.push_back(std::move(e));
            return m_host.Status("AddEdge");
        }
        RecordingHost& m_host;
        std::vector<Edge> m_edges;
        bool m_released = false;
    };

    std::string FillText(MFIFill* fill) {
        if (Fill* f = m_fillObjects.Find(fill)) {
            f->Check();
            // An empty text means that edges are not being kept; a fill that paints nothing reads
            // "none".
            return m_recordEdges ? f->m_paint.Text() : std::string();
        }
        Error("unknown fill");
        return "?";
    }
    std::string StrokeText(MFIStroke* stroke) {
        if (Stroke* s = m_strokeObjects.Find(stroke)) {
            s->Check();
            return m_recordEdges ? s->m_paint.Text() : std::string();
        }
        Error("unknown stroke");
        return "?";
    }

    // Shared by the three kinds of object. An unknown or already released one gives status 1, and
    // neither lowers the live count nor counts as a call. Otherwise the object is released before
    // the status is asked for, so a scripted failure does not keep it alive.
    template <typename T, typename Interface>
    MFIStatus ReleaseFrom(Pool<T, Interface>& pool, Interface* object, const char* what,
                          const char* operation) {
        T* o = pool.Find(object);
        if (!o) {
            Error(std::string("unknown ") + what + " released");
            return 1;
        }
        if (!pool.Release(o)) {
            Error(std::string(what) + " released twice");
            return 1;
        }
        --m_live;
        return Status(operation);
    }

    class Dialog final : public MFIDialogModule {
    public:
        explicit Dialog(RecordingHost& host) : m_host(host) {}
        MFIStatus BeginProgress(int32_t first, int32_t maximum, int32_t flags) override {
            // Recorded before the status is asked for, so progress calls scripted to fail are in
            // the lists as well.
            m_host.m_ranges.push_back({first, maximum, flags});
            return m_host.Status("BeginProgress");
        }
        MFIStatus SetProgress(int32_t position) override {
            m_host.m_progress.push_back(position);
            return m_host.Status("SetProgress");
        }
        MFIStatus EndProgress() override {
            ++m_host.m_ends;
            return m_host.Status("EndProgress");
        }
        MFIStatus PollCancel(uint8_t* cancelled) override {
            // Status counts this poll first, so the comparison below sees its number from 1. The
            // default of -1 for m_cancelPoll matches no poll. The answer is written whatever the
            // status is.
            const MFIStatus s = m_host.Status("PollCancel");
            *cancelled = m_host.calls("PollCancel") == m_host.m_cancelPoll ? 1 : 0;
            return s;
        }
        RecordingHost& m_host;
    };

    class Frames final : public MFIFrameModule {
    public:
        explicit Frames(RecordingHost& host) : m_host(host) {}
        MFIStatus GetFrameCount(uint16_t* count, MFILayer layer) override {
            // A scripted failure does not return early here: the count is still written, and a bad
            // handle is still noted.
            const MFIStatus s = m_host.Status("GetFrameCount");
            Layer* l = m_host.FindLayer(layer);
            *count = l ? uint16_t(l->frameCount) : 0;
            return s;
        }
        MFIStatus GetFrame(MFIFrame* frame, MFILayer layer, int32_t index) override {
            if (const MFIStatus s = m_host.Status("GetFrame"); s != kMFISuccess)
                return s;
            Layer* l = m_host.FindLayer(layer);
            if (!l || index < 0 || index >= l->frameCount)
                return 1;
            // upper_bound finds the first start after the index, so the one before it owns the
            // frame. With starts 0, 4 and 7, index 5 finds 7 and steps back to 4. If no start lies
            // at or before the index, the frame counts from 0.
            auto it = l->keyStarts.upper_bound(index);
            const int first = it == l->keyStarts.begin() ? 0 : *std::prev(it);
            *frame = m_host.FrameHandle(int(Index(layer)), first);
            return kMFISuccess;
        }
        MFIStatus MakeKeyFrame(MFIFrame* frame, MFILayer layer, int32_t first, int32_t count) override {
            // A scripted failure leaves the timeline and the log untouched.
            if (const MFIStatus s = m_host.Status("MakeKeyFrame"); s != kMFISuccess)
                return s;
            Layer* l = m_host.FindLayer(layer);
            if (!l || first < 0 || count < 0)
                return 1;
            const int index = int(Index(layer));
            m_host.m_keyFrames.push_back(KeyFrame{index, first, count});
            // A split starts a new key frame inside the existing frames and never lengthens the
            // layer. At or past the end it adds no start, but it is still logged and still gets a
            // handle.
            if (count == 0) {
                if (first < l->frameCount)
                    l->keyStarts.insert(first);
            } else {
                l->keyStarts.insert(first);
                // Frames behind the new key frame need a start of their own, or they would fall to
                // the new one. In a layer of 10 frames, first 4 and count 3 add the starts 4 and
                // 7, and the length stays 10.
                if (first + count < l->frameCount)
                    l->keyStarts.insert(first + count);
                l->frameCount = std::max(l->frameCount, first + count);
            }
            *frame = m_host.FrameHandle(index, first);
            return kMFISuccess;
        }
        RecordingHost& m_host;
    };

    class Layers final : public MFILayerModule {
    public:
        explicit Layers(RecordingHost& host) : m_host(host) {}
        MFIStatus GetCurrentLayer(uint32_t* value, uint32_t timeline) override {
            if (timeline != m_host.m_timeline)
                m_host.Error("current layer asked of another timeline");
            *value = 0;
            return m_host.Status("GetCurrentLayer");
        }
        MFIStatus CreateLayer(MFILayer* layer, uint32_t timeline, int32_t kind) override {
            // Nothing is added on a scripted failure, so layer handles and positions count only
            // the layers that were really made.
            if (const MFIStatus s = m_host.Status("CreateLayer"); s != kMFISuccess)
                return s;
            Layer l;
            l.timeline = timeline;
            l.kind = kind;
            m_host.m_layerList.push_back(l);
            *layer = Handle<MFILayer>(m_host.m_layerList.size() - 1);
            return kMFISuccess;
        }
        MFIStatus SetLayerName(MFILayer layer, const char* name) override {
            if (const MFIStatus s = m_host.Status("SetLayerName"); s != kMFISuccess)
                return s;
            if (Layer* l = m_host.FindLayer(layer)) {
                l->name = name ? name : "";
                l->named = true;
            }
            return kMFISuccess;
        }
        MFIStatus SetLayerProperties(MFILayer layer, const MFILayerProperties* properties) override {
            if (const MFIStatus s = m_host.Status("SetLayerProperties"); s != kMFISuccess)
                return s;
            // An unknown handle is noted by FindLayer, yet the call still reports success; a test
            // sees the mistake in errors() alone.
            if (Layer* l = m_host.FindLayer(layer))
                l->propertiesSet = properties->value == 0 && properties->flags[0] == 0 &&
                                   properties->flags[1] == 0 && properties->flags[2] == 0;
            return kMFISuccess;
        }
        RecordingHost& m_host;
    };

    class Library final : public MFILibraryModule {};
    class Scene final : public MFISceneModule {};

    class Movie final : public MFIMovieModule {
    public:
        explicit Movie(RecordingHost& host) : m_host(host) {}
        MFIStatus GetMovieInfo(MFIMovieInfo* info) override {
            // The plug-in has to fill in these starting values before the call. They are checked
            // ahead of the status, so the check also runs when the call is scripted to fail.
            if (info->timeline != 0 || info->reserved1 != 0 || info->reserved2 != 0 || info->centre != 1)
                m_host.Error("movie information not preset");
            if (const MFIStatus s = m_host.Status("GetMovieInfo"); s != kMFISuccess)
                return s;
            info->timeline = m_host.m_timeline;
            info->centre = m_host.m_centre ? 1 : 0;
            return kMFISuccess;
        }
        RecordingHost& m_host;
    };

    class Shapes final : public MFIShapeModule {
    public:
        explicit Shapes(RecordingHost& host) : m_host(host) {}
        MFIStroke* CreateStroke() override {
            // Only counts the call. The method returns a pointer, so a scripted status cannot
            // reach the caller; RefusePaints is the way to make it fail. CreateFill does the same,
            // and CreatePathBuilder has RefuseBuilders.
            m_host.Status("CreateStroke");
            if (m_host.m_noPaints)
                return nullptr;
            ++m_host.m_live;
            return m_host.m_strokeObjects.Make(m_host);
        }
        MFIStatus ReleaseStroke(MFIStroke* stroke) override {
            return m_host.ReleaseFrom(m_host.m_strokeObjects, stroke, "stroke", "ReleaseStroke");
        }
        MFIFill* CreateFill() override {
            m_host.Status("CreateFill");
            if (m_host.m_noPaints)
                return nullptr;
            ++m_host.m_live;
            return m_host.m_fillObjects.Make(m_host);
        }
        MFIStatus ReleaseFill(MFIFill* fill) override {
            return m_host.ReleaseFrom(m_host.m_fillObjects, fill, "fill", "ReleaseFill");
        }
        MFIPathBuilder* CreatePathBuilder() override {
            m_host.Status("CreatePathBuilder");
            if (m_host.m_noBuilders)
                return nullptr;
            ++m_host.m_live;
            return m_host.m_builderObjects.Make(m_host);
        }
        MFIStatus ReleasePathBuilder(MFIPathBuilder* builder) override {
            // Releasing a null builder is accepted and counted as a call, whereas a null fill or
            // stroke is noted as unknown.
            if (!builder)
                return m_host.Status("ReleasePathBuilder");
            return m_host.ReleaseFrom(m_host.m_builderObjects, builder, "builder", "ReleasePathBuilder");
        }
        MFIStatus CreateShape(MFIShape* shape, MFIFrame frame, int32_t flags,
                              MFIPathBuilder* builder) override {
            // Asked for first so that the call is counted whatever follows, but returned only
            // after the checks, so that misuse is noted even in a call scripted to fail.
            const MFIStatus s = m_host.Status("CreateShape");
            if (flags != 0)
                m_host.Error("shape made with flags");
            const size_t f = Index(frame);
            if (!frame || f >= m_host.m_frameRecords.size()) {
                m_host.Error("shape made in an unknown frame");
                return 1;
            }
            Shape record;
            record.layer = m_host.m_frameRecords[f].layer;
            record.frame = m_host.m_frameRecords[f].first;
            // A null builder is accepted and gives a shape with builder false and no edges. A
            // released one is noted, and its edges are still taken.
            if (PathBuilder* b = m_host.m_builderObjects.Find(builder)) {
                if (b->m_released)
                    m_host.Error("shape made from a released builder");
                record.builder = true;
                // A copy, since the builder can be released and reused for the next shape.
                if (m_host.m_recordEdges)
                    record.edges = b->m_edges;
                record.edgeCount = int(b->m_edges.size());
            } else if (builder) {
                m_host.Error("shape made from an unknown builder");
            }
            // A failed call drops the record, so shapes() lists only shapes whose handle was given
            // out.
            if (s != kMFISuccess)
                return s;
            m_host.m_shapeList.push_back(std::move(record));
            *shape = Handle<MFIShape>(m_host.m_shapeList.size() - 1);
            return kMFISuccess;
        }
        MFIStatus SetShapeMatrix(MFIShape shape, const MFIMatrix* matrix) override {
            const size_t i = Index(shape);
            if (!shape || i >= m_host.m_shapeList.size()) {
                m_host.Error("matrix set on an unknown shape");
                return 1;
            }
            // Stored before the status is asked for, so the matrix is on record even if the call
            // is scripted to fail. A second call replaces the first matrix.
            m_host.m_shapeList[i].hasMatrix = true;
            m_host.m_shapeList[i].matrix = *matrix;
            return m_host.Status("SetShapeMatrix");
        }
        RecordingHost& m_host;
    };

    class Utils final : public MFIUtilsModule {
    public:
        explicit Utils(RecordingHost& host) : m_host(host) {}
        MFIStatus Trace(const char* text) override {
            m_host.m_messages.push_back(text ? text : "");
            return m_host.Status("Trace");
        }
        RecordingHost& m_host;
    };

    Dialog m_dialog;
    Frames m_frames;
    Layers m_layers;
    Library m_library;
    Movie m_movie;
    Scene m_scene;
    Shapes m_shapes;
    Utils m_utils;

    // Scripts and counts share the operation names as keys; Status is where the two meet.
    std::map<std::string, Script> m_script;
    std::map<std::string, int> m_calls;
    std::set<std::string> m_missing;
    int m_cancelPoll = -1;
    uint32_t m_timeline = 7;
    bool m_centre = false;
    bool m_noBuilders = false;
    bool m_noPaints = false;

    std::vector<std::string> m_requested;
    std::vector<Layer> m_layerList;
    std::vector<KeyFrame> m_keyFrames;
    // Grows with each frame handle and is never trimmed, because a handle is a position in it and
    // stays valid as long as the host.
    std::vector<FrameRecord> m_frameRecords;
    std::vector<Shape> m_shapeList;
    std::vector<std::string> m_messages;
    std::vector<std::vector<int32_t>> m_ranges;
    std::vector<int32_t> m_progress;
    int m_ends = 0;
    std::vector<std::string> m_errors;
    // Raised when an object is handed out and lowered on its first release, so 0 after an import
    // means that nothing was left behind.
    int m_live = 0;
    bool m_recordEdges = true;
    Pool<Fill, MFIFill> m_fillObjects;
    Pool<Stroke, MFIStroke> m_strokeObjects;
    Pool<PathBuilder, MFIPathBuilder> m_builderObjects;
};

} // namespace klvthost
