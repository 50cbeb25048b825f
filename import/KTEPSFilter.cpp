/*
 * Turns a PostScript file into 3D scene objects. ImportFile runs the interpreter, whose callback
 * takes no context argument and so reaches the import through g_state; each painted fill or stroke
 * outline that yields a shape gets its own material and joins the fill set or the stroke set.
 * After the run one set is kept, or both are merged, and the shapes are centred and scaled in one
 * shared frame. The sets must exist and the shape settings must be in g_state before the run
 * starts. A result comes back with one reference held for the caller.
 */
#include "import/KTEPSFilter.h"

#include "foundation/KTException.h"
#include "foundation/KTString.h"
#include "foundation/UndoManager.h"
#include "geometry/CBezierControlPoint.h"
#include "geometry/CBezierObject.h"
#include "geometry/CBezierPath.h"
#include "geometry/CExtrusionOutline.h"
#include "materials/CFinish.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"
#include "platform/PostScriptInterpreter.h"
#include "platform/ProgramFolder.h"
#include "scene/C3DObject.h"
#include "scene/CNamedObjectList.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

using platform::PostScriptInterpreter;
using platform::PostScriptPath;

constexpr size_t kExamineBytes = 2048;

// The importer's program-wide state: the interpreter's callbacks reach it.
struct ImporterState {
    // Above zero from just before the run until ImportFile returns, which covers the chooser and
    // the progress reports too; an Import called from inside any of them returns null.
    int nesting = 0;
    C3DObject* sets[2] = {nullptr, nullptr}; // fills (type 6), stroke outlines (type 5)
    std::string baseName;
    // Shared by both sets, so fills and stroke outlines draw their material numbers from one
    // sequence in painting order.
    unsigned materialCount = 0;
    CSceneObject* scene = nullptr;
    float bevelDepth = 0.0f;
    uint32_t bevelStyle = 0;
    double depthScale = 0.05;
};

ImporterState g_state;
// Guards g_chooser only.
std::mutex g_chooserMutex;
KTEPSFilter::ShapeSetChooser g_chooser;

KTString LoadText(uint32_t id) {
    KTString text;
    text.LoadString(id);
    return text;
}

// The added reference belongs to whoever stores the set and is given back through ReleaseSet.
C3DObject* NewSet() {
    auto* set = new C3DObject;
    set->EnableUndo();
    set->AddRef();
    return set;
}

// Nulls the caller's pointer as well, so a second release of the same slot does nothing.
void ReleaseSet(C3DObject*& set) {
    if (set)
        set->Release();
    set = nullptr;
}

// Copies the child pointers out, so a caller can move children between sets while looping without
// disturbing the list walk. The pointers carry no reference of their own.
std::vector<C3DObject*> Children(const C3DObject* set) {
    std::vector<C3DObject*> children;
    const C3DObjectList* list = set->GetChildren();
    for (KTPosition pos = list ? list->GetHeadPosition() : nullptr; pos;)
        children.push_back(static_cast<C3DObject*>(list->GetNext(pos)));
    return children;
}

// Used on the set that is about to be dropped, to detach its shapes from their materials first.
void UnbindSurfaces(C3DObject* set) {
    for (C3DObject* shape : Children(set))
        for (int i = 0; i < shape->GetSurfaceCount(); ++i)
            if (CSurfaceMaterial* surface = shape->GetSurface(i))
                surface->SetMaterial(nullptr);
}

void AddPaintedPath(const PostScriptPath& path, C3DObject* set) {
    if (!set)
        return;
    // Null means the path had no usable outline. It is then skipped before a material is made, so
    // material numbers have no gaps.
    CBezierObject* shape =
        KTEPSFilter::BuildShape(path.GetCount(), path.points.data(), path.operations.data());
    if (!shape)
        return;
    KTUndoSuppressor suppress;
    shape->SetBevelDepth(g_state.bevelDepth);
    shape->SetBevelStyle(g_state.bevelStyle);
    shape->SetSize(CVector(1.0, 1.0, g_state.depthScale));
    CMaterial* material =
        KTEPSFilter::MakeMaterial(g_state.baseName.c_str(), ++g_state.materialCount, path.color);
    // This reference holds the material while the three surfaces are bound, and is dropped once
    // they are. The shape is handled likewise: BuildShape's reference is released after the set
    // has taken the shape.
    material->AddRef();
    for (int i = 0; i < 3; ++i)
        shape->SetSurfaceMaterial(i, material, false, false);
    material->Release();
    set->AddChild(shape);
    shape->Release();
}

// The message decides what type the record is, so each case must cast to the type that belongs to
// its message. Device and transform records are answered by writing into them.
int PathCallback(int message, void* record) {
    switch (message) {
    case PostScriptInterpreter::kDevice: {
        auto* device = static_cast<platform::PostScriptDevice*>(record);
        device->resolutionX = device->resolutionY = 1000;
        const int32_t values[4] = {5, 5, 16, 2};
        std::memcpy(device->values, values, sizeof values);
        device->pageWidth = device->pageHeight = 11000;
        device->options = 0x1F;
        break;
    }
    case PostScriptInterpreter::kStroke:
        AddPaintedPath(*static_cast<PostScriptPath*>(record), g_state.sets[1]);
        break;
    case PostScriptInterpreter::kFill:
        AddPaintedPath(*static_cast<PostScriptPath*>(record), g_state.sets[0]);
        break;
    case PostScriptInterpreter::kTransform: {
        auto* transform = static_cast<platform::PostScriptTransform*>(record);
        if (transform->kind == 1)
            transform->matrix = transform->scale = 1.0;
        break;
    }
    case PostScriptInterpreter::kClearPath:
        static_cast<PostScriptPath*>(record)->Clear();
        break;
    default:
        break;
    }
    return 0;
}

// Reduces the filter's progress answer to 1 for any nonzero value and 0 otherwise.
int PollCallback(int progress) {
    return ExternalFilterProgress(progress) != 0 ? 1 : 0;
}

// The first bytes of the file; false when it cannot be opened or its size is unknown.
bool ReadHead(const char* path, std::string& head) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return false;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    // Sized for the smaller of the file and the limit, then cut to the bytes really read. A
    // 300-byte file gives 300 bytes, and an empty one gives an empty head and still returns true.
    head.resize(size_t(std::min<uintmax_t>(size, kExamineBytes)));
    file.read(head.data(), std::streamsize(head.size()));
    head.resize(size_t(file.gcount()));
    return true;
}

// Handles of the segment from a to b: the direction to the control point and its distance.
void SetOutHandle(CBezierControlPoint* point, const CVector& control) {
    const CVector v = control - point->GetPosition();
    // A control lying on the point itself has no direction to normalise, so CVector() is given as
    // the fallback; the length is then zero.
    point->SetOutDirection(NormalizedOr(v, CVector()));
    point->SetOutLength(v.Length());
}

void SetInHandle(CBezierControlPoint* point, const CVector& control) {
    const CVector v = control - point->GetPosition();
    point->SetInDirection(NormalizedOr(v, CVector()));
    point->SetInLength(v.Length());
}

CBezierControlPoint* NewPoint(const CVector& position) {
    auto* point = new CBezierControlPoint;
    point->EnableUndo();
    point->SetFlags(0);
    point->SetPosition(position);
    point->SetTangentMode(CBezierControlPoint::corner);
    return point;
}

} // namespace

KTEPSFilter::KTEPSFilter() = default;

KTEPSFilter::~KTEPSFilter() = default;

KTEPSFilter::ShapeSetChooser KTEPSFilter::SetShapeSetChooser(ShapeSetChooser chooser) {
    std::lock_guard<std::mutex> lock(g_chooserMutex);
    // The old chooser is handed back so that a caller can put it back later.
    ShapeSetChooser previous = std::move(g_chooser);
    g_chooser = std::move(chooser);
    return previous;
}

CMaterial* KTEPSFilter::MakeMaterial(const char* baseName, unsigned number, const uint16_t color[3]) {
    KTUndoSuppressor suppress;
    auto* material = new CMaterial;
    material->EnableUndo();
    KTString name;
    // At least two digits: base name "logo" gives "logo Material01" for number 1 and "logo
    // Material100" for 100.
    name.Format("%s Material%.2u", baseName ? baseName : "", number);
    material->SetDescription(name);
    material->SetName(name);
    // Components above 255 are clamped before scaling: 300 becomes 1.0 and 51 becomes 0.2, whose
    // ambient part below is 0.1.
    const float r = float(color[0] > 255 ? 255 : color[0]) / 255.0f;
    const float g = float(color[1] > 255 ? 255 : color[1]) / 255.0f;
    const float b = float(color[2] > 255 ? 255 : color[2]) / 255.0f;
    CFinish finish;
    finish.ambient = CRGBColor(r * 0.5f, g * 0.5f, b * 0.5f);
    finish.phongSize = 20.0f;
    finish.colorMap.baseColor = CColor(r, g, b);
    material->SetTime(0.0);
    material->SetFinish(finish, nullptr);
    material->RenderKeyPreviews();
    return material;
}

// Builds one shape from parallel arrays: point i is the pair at 2i and 2i+1, and operations[i] is
// 0 for a move, 1 for a line, 2 for a curve. Every segment chain must return to its start; one
// malformed subpath rejects the whole shape, while a subpath that is merely too small is left out.
// The caller owns one reference to a returned shape.
CBezierObject* KTEPSFilter::BuildShape(int count, const int32_t* points, const uint8_t* operations) {
    if (count <= 0 || !points || !operations)
        return nullptr;
    KTUndoSuppressor suppress;
    auto* shape = new CBezierObject;
    shape->EnableUndo();
    shape->AddRef();
    // The shape does not rebuild its mesh for every subpath added: the fit rebuilds it once.
    KTChangeListener* listener = shape;
    // Saved here and put back on both the failure and the normal way out.
    const int active = listener->GetActiveCount();
    listener->SetActiveCount(0);
    CBezierPath* path = nullptr;
    std::vector<CBezierControlPoint*> subpath; // the open subpath's points, not yet in the path
    const auto at = [&](int i) { return CVector(points[2 * i], points[2 * i + 1], 0.0); };
    // Points gathered for a subpath are not yet in the path, so they have to be deleted separately
    // from it.
    const auto discard = [&]() {
        for (CBezierControlPoint* p : subpath)
            delete p;
        subpath.clear();
        delete path;
        path = nullptr;
    };
    const auto finish = [&]() {
        if (!path)
            return;
        // The closing segment adds no point. A move and three lines forming a triangle give three
        // points and pass; a line out and back gives two and is dropped.
        if (subpath.size() < 3) {
            discard();
            return;
        }
        for (CBezierControlPoint* p : subpath)
            path->AddControlPoint(p);
        // The path has the points now. The list must be empty before the next move, because its
        // front is taken as the first point of the new subpath.
        subpath.clear();
        path->CopyPointsToFirstKey();
        path->UpdateLength();
        // Drops a subpath whose points all coincide, which the point count alone lets through.
        if (path->GetLength() <= 1e-10) {
            delete path;
            path = nullptr;
            return;
        }
        shape->AddPath(path);
        path = nullptr;
    };
    const auto fail = [&]() -> CBezierObject* {
        discard();
        listener->SetActiveCount(active);
        shape->Release();
        return nullptr;
    };
    bool closed = false; // the open subpath returned to its first point
    for (int i = 0; i < count;) {
        const uint8_t operation = operations[i];
        if (operation == 0) {
            // Settles the subpath before this one. On the first move there is no path yet and the
            // call does nothing.
            finish();
            path = new CBezierPath;
            path->EnableUndo();
            subpath.push_back(NewPoint(at(i)));
            closed = false;
            ++i;
            continue;
        }
        // A segment needs an open subpath that has not closed yet.
        if (!path || closed || (operation != 1 && operation != 2))
            return fail();
        CBezierControlPoint* previous = subpath.back();
        CBezierControlPoint* first = subpath.front();
        if (operation == 1) {
            // Looks one operation ahead: the last segment before a move or the end of the data
            // must close the subpath. With operations 0,1,1,1 the line at index 3 closes it and
            // reuses the first point instead of adding a duplicate.
            const bool ends = i + 1 >= count || operations[i + 1] == 0;
            CBezierControlPoint* end = first;
            if (ends) {
                // The comparison has no tolerance: ending one unit away from the start rejects the
                // shape.
                if (!(at(i) == first->GetPosition()))
                    return fail();
                closed = true;
                path->SetClosed(true);
            } else {
                end = NewPoint(at(i));
                subpath.push_back(end);
            }
            previous->SetOutDirection(CVector());
            previous->SetOutLength(0.0);
            end->SetInDirection(CVector());
            end->SetInLength(0.0);
            // The previous point now has both handles, so its tangent mode can be worked out. The
            // first point gets its incoming handle only from the closing segment, hence the second
            // call below.
            previous->SetTangentModeFromHandles(kTangentAngle);
            if (ends)
                first->SetTangentModeFromHandles(kTangentAngle);
            ++i;
            continue;
        }
        // A curve takes three points: the two controls and the end.
        if (i + 2 >= count)
            return fail();
        // The same look-ahead, past all three points of the curve. With operations 0,2,2,2,2,2,2
        // the curve at index 1 sees another curve at 4, and the one at 4 reaches the end and must
        // close.
        const bool ends = i + 3 >= count || operations[i + 3] == 0;
        CBezierControlPoint* end = first;
        if (ends) {
            if (!(at(i + 2) == first->GetPosition()))
                return fail();
            closed = true;
            path->SetClosed(true);
        } else {
            end = NewPoint(at(i + 2));
            subpath.push_back(end);
        }
        SetOutHandle(previous, at(i));
        SetInHandle(end, at(i + 1));
        previous->SetTangentModeFromHandles(kTangentAngle);
        if (ends)
            first->SetTangentModeFromHandles(kTangentAngle);
        i += 3;
    }
    // A subpath left open here is a lone move: too short to keep.
    finish();
    listener->SetActiveCount(active);
    // Every subpath may have been dropped as too small, which leaves nothing to show.
    if (shape->GetOutline()->IsEmpty()) {
        shape->Release();
        return nullptr;
    }
    return shape;
}

C3DObject* KTEPSFilter::Import(const char* path, CAppDoc* document) {
    try {
        // When memory runs out, unwinding has already released the sets and lowered the nesting
        // count by the time the handler rethrows in the program's own form.
        return ImportFile(path, document);
    } catch (const std::bad_alloc&) {
        ThrowMemoryException();
    }
}

C3DObject* KTEPSFilter::ImportFile(const char* path, CAppDoc* document) {
    // Stays 0 unless the interpreter stops at a limit, so a caller can tell such a refusal from
    // the other null returns.
    m_refusalMessageId = 0;
    // Tested before the cleanup object exists, so a refused nested call leaves the outer import's
    // sets and current filter untouched.
    if (!path || !*path || g_state.nesting > 0)
        return nullptr;
    // The filter whose progress callback the interpreter's poll reaches, and the two sets.
    SetCurrentFilter(this);
    if (document)
        m_userData = document;
    // Runs on every return below. Whatever is to outlive the import needs a reference of its own
    // before that.
    struct Finally {
        ~Finally() {
            ReleaseSet(g_state.sets[0]);
            ReleaseSet(g_state.sets[1]);
            CExternalFilter::SetCurrentFilter(nullptr);
        }
    } finally;
    g_state.sets[0] = NewSet();
    g_state.sets[1] = NewSet();

    // Illustrator files run behind the start-up prolog unless they are PDF or not PostScript.
    const std::string prolog = (platform::ProgramFolder() / "aistartup.ps").string();
    bool plain = true;
    if (m_illustrator) {
        std::string head;
        if (!ReadHead(path, head))
            return nullptr;
        // A head with "!PS" and no "PDF" goes behind the prolog; an empty head counts as plain.
        plain = head.find("PDF") != std::string::npos || head.find("!PS") == std::string::npos;
    }
    const char* const plainArguments[] = {"", path};
    const char* const prologArguments[] = {"", prolog.c_str(), path};

    // The run.
    PostScriptInterpreter interpreter;
    PostScriptInterpreter::Parameters parameters;
    parameters.callback = PathCallback;
    parameters.plainRun = plain ? 1 : 0;
    interpreter.Initialise(parameters, plain ? path : prolog.c_str(), PollCallback);
    ReportProgress(0);
    ReportStatus(LoadText(kReadingStatusId).GetString());
    g_state.baseName = std::filesystem::path(path).stem().string();
    g_state.materialCount = 0;
    g_state.scene = m_scene;
    g_state.bevelDepth = m_bevelDepth;
    g_state.bevelStyle = m_bevelStyle;
    g_state.depthScale = m_depthScale;
    ++g_state.nesting;
    struct Nesting {
        ~Nesting() { --g_state.nesting; }
    } nesting;
    // Steps until the interpreter reports a negative value. The count passed must match the
    // argument array chosen, whose first entry is an empty string.
    if (interpreter.Run(plain ? 2 : 3, plain ? plainArguments : prologArguments) == 0)
        while (interpreter.Step() >= 0) {
        }
    const PostScriptInterpreter::Outcome outcome = interpreter.GetOutcome();
    interpreter.ShutDown();
    if (outcome == PostScriptInterpreter::Outcome::limit) {
        switch (interpreter.GetLimit()) {
        case PostScriptInterpreter::Limit::painted:
            m_refusalMessageId = kTooMuchPaintedId;
            break;
        case PostScriptInterpreter::Limit::idle:
            m_refusalMessageId = kNoPaintingId;
            break;
        default:
            m_refusalMessageId = kTooLongId;
            break;
        }
        return nullptr;
    }
    if (outcome == PostScriptInterpreter::Outcome::cancelled)
        return nullptr;

    // A cancel now drops everything.
    if (ReportProgress(100))
        return nullptr;
    ReportStatus(LoadText(kBuildingStatusId).GetString());

    // The set to keep.
    C3DObject*& fills = g_state.sets[0];
    C3DObject*& strokes = g_state.sets[1];
    const bool hasFills = fills->GetChildCount() > 0, hasStrokes = strokes->GetChildCount() > 0;
    if (!hasFills && !hasStrokes)
        return nullptr;
    if (hasFills && hasStrokes) {
        // Copied under the lock and called outside it, so a chooser may itself call
        // SetShapeSetChooser without locking the mutex twice.
        ShapeSetChooser chooser;
        {
            std::lock_guard<std::mutex> lock(g_chooserMutex);
            chooser = g_chooser;
        }
        // 2 merges the stroke outlines into the fills, 1 keeps the stroke outlines, and anything
        // else, or no chooser, keeps the fills.
        const int answer = chooser ? chooser() : 0;
        if (answer == 2) {
            for (C3DObject* shape : Children(strokes)) {
                // Holds the shape while it belongs to neither set.
                shape->AddRef();
                strokes->RemoveChild(shape, 0);
                fills->AddChild(shape);
                shape->Release();
            }
        } else if (answer == 1) {
            UnbindSurfaces(fills);
            std::swap(fills, strokes);
        } else {
            UnbindSurfaces(strokes);
        }
    } else if (hasStrokes) {
        std::swap(fills, strokes);
    }
    ReleaseSet(strokes);
    C3DObject* kept = fills;

    // One frame for all: centred on the bounds of every outline, device units to scene units, each
    // shape a step thicker than the one before.
    const std::vector<C3DObject*> shapes = Children(kept);
    // Starts inside out, so the first outline's bounds replace both corners.
    CVector minimum(2e10, 2e10, 0.0), maximum(-2e10, -2e10, 0.0);
    for (C3DObject* object : shapes) {
        CVector low, high;
        static_cast<CBezierObject*>(object)->GetOutline()->GetBounds(low, high, true);
        minimum.x = std::min(minimum.x, low.x), minimum.y = std::min(minimum.y, low.y);
        maximum.x = std::max(maximum.x, high.x), maximum.y = std::max(maximum.y, high.y);
    }
    const CVector centre((minimum.x + maximum.x) / 2, (minimum.y + maximum.y) / 2, 0.0);
    const size_t count = shapes.size();
    for (size_t i = 0; i < count; ++i) {
        auto* shape = static_cast<CBezierObject*>(shapes[i]);
        CVector size = shape->GetSize();
        size.z += kDepthStep * double(i);
        shape->SetSize(size);
        // Moving comes before scaling because the centre is in device units. Bounds of 1000 to
        // 3000 in x give a centre of 2000, so the outlines then span -1000 to 1000 and keep their
        // places relative to each other.
        shape->GetOutline()->TranslatePaths(CVector(-centre.x, -centre.y, 0.0));
        shape->GetOutline()->Scale(kDeviceToScene);
        shape->GetOutline()->SetOutlineModified();
        shape->Regenerate();
        shape->CenterAtOrigin();
        shape->FitOutline();
        if (ReportProgress(int(100 * (i + 1) / count)))
            break;
    }

    // One shape comes back alone, several as a group.
    C3DObject* result = nullptr;
    if (count == 1) {
        result = shapes[0];
        // Taken before the removal, so the shape survives leaving the set and the set's release on
        // return.
        result->AddRef();
        kept->RemoveChild(result, 0);
    } else {
        result = kept;
        // Balances the cleanup's release of the same set, leaving the caller one reference.
        result->AddRef();
        result->SetIsGroup(true);
        KTString name;
        name.Format(LoadText(kGroupNameId).GetString(), int(count));
        result->SetDescription(name);
        result->SetName(name);
    }
    result->UpdateBounds();
    return result;
}
