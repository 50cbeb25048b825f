// Loads arbitrary bytes as the records of the bezier paths and their keys: the first byte picks the
// record (a bezier path, a list of path keys, a point array), the rest is the stream. Whatever loaded,
// whole or in part, is then used: evaluated at a spread of times and fractions, flattened, bounded,
// reversed and edited. Every object the archive created is let go afterwards.
//
// KALVO_GEOMETRY_WRITE_SEEDS=<folder> writes seed streams into the folder and exits.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"
#include "foundation/UndoManager.h"
#include "geometry/CBezierPath.h"
#include "geometry/KTPathVertex.h"
#include "render/CVectorArray.h"
#include "scene/CBezierKeyFrame.h"
#include "scene/CBezierTranslationKeyFrame.h"

namespace {

const double kProbeTimes[] = {-1e300, -5, 0, 0.25, 3.5, 10, 99, 1e300};

struct Targets {
    CBezierPath path;
    CBezierTranslationKeyFrameList keys;
    CVectorArray points;
};

void UsePath(CBezierPath& path) {
    for (double t : kProbeTimes)
        path.SetTime(t);
    path.UpdateLength();
    for (double f : {0.0, 0.3, 1.0, 2.0}) {
        path.GetPointAtFraction(f);
        path.GetUniformPointAtFraction(f);
        path.GetUniformTangentAtFraction(f);
    }
    KTPathVertexArray vertices;
    path.AppendVertices(vertices, 5);
    CVector lo, hi;
    path.GetBounds(lo, hi);
    path.FindSegmentAt(0.5, 0.5, 1);
    path.Reverse();
    path.SelectAll();
    path.MovePointBy(path.GetPoints()->GetHeadPosition(), 1, 1);
    path.DeleteSelectedPoints();
}

void UseKeys(CBezierTranslationKeyFrameList& keys) {
    CVector p;
    CQuaternion q;
    for (double t : kProbeTimes) {
        keys.Evaluate(t, p);
        keys.EvaluateWithOrientation(t, p, q);
    }
    keys.OnKeysChanged();
    keys.CreateAndInsert(3.5);
    keys.SelectKey(1, 2);
    keys.MoveSelection({1, 2, 3});
    keys.CreateAndInsert(7.5);
    double angle;
    CVector axis;
    keys.GetStartDirection({0, 0, 1}, angle, axis);
}

void Read(uint8_t kind, KTArchive& ar, Targets& to) {
    switch (kind % 3) {
    case 0:
        to.path.Serialize(ar);
        break;
    case 1:
        to.keys.Serialize(ar);
        break;
    default:
        to.points.Serialize(ar);
        for (int i = 0; i < to.points.GetSize() && i < 64; ++i)
            to.points.FindOrAdd(to.points[i]);
        break;
    }
}

// Objects a read handed out that nothing holds are deleted; they are all found first, since a key that
// failed to load takes the points it holds with it. What no caller received is the archive's, which
// frees it when it is destroyed; after a failed read a plain object may belong to such an owner, so
// only unheld undo objects go then.
void FreeUnheld(KTArchive& ar, bool failed) {
    std::vector<KTObject*> unheld;
    for (uint32_t i = 1; i < ar.GetEntryCount(); ++i) {
        if (!ar.IsLoadedObjectReceived(i))
            continue;
        KTObject* object = ar.GetLoadedObject(i);
        auto* undoObject = dynamic_cast<KTUndoObject*>(object);
        if (object && (undoObject ? undoObject->GetRefCount() == 0 : !failed))
            unheld.push_back(object);
    }
    for (KTObject* object : unheld)
        delete object;
}

CBezierControlPoint* NewPoint(const CVector& p, const CVector& handle) {
    CBezierControlPoint* point = new CBezierControlPoint;
    point->EnableUndo();
    point->SetPosition(p);
    point->SetOutDirection(NormalizedOr(handle, CVector()));
    point->SetOutLength(handle.Length());
    point->SetInDirection(NormalizedOr(-handle, CVector()));
    point->SetInLength(handle.Length());
    return point;
}

void WriteSeeds(const char* folder) {
    auto write = [&](const std::string& name, uint8_t kind, const std::function<void(KTArchive&)>& store) {
        KTMemoryFile file(1024);
        {
            KTArchive ar(&file, KTArchive::store | KTArchive::bNoFlushOnDelete);
            ar.WriteByte(kind);
            store(ar);
            ar.Close();
        }
        const int64_t size = file.Seek(0, KTFile::end);
        uint8_t* data = static_cast<uint8_t*>(file.Detach());
        if (FILE* out = std::fopen((std::string(folder) + "/" + name).c_str(), "wb")) {
            std::fwrite(data, 1, size_t(size), out);
            std::fclose(out);
        }
        std::free(data);
    };
    CBezierPath path;
    path.AddControlPoint(NewPoint({0, 0, 0}, {1, 1, 0}));
    path.AddControlPoint(NewPoint({4, 0, 0}, {0, 1, 0}));
    path.AddControlPoint(NewPoint({4, 4, 0}, {-1, 0, 0}));
    path.GetPoints()->PointAt(1)->SetStartsSubPath(true);
    path.GetPoints()->PointAt(2)->SetClosesSubPath(true);
    path.SetClosed(true);
    path.SetAnimateMode();
    path.SetTime(10);
    path.MovePointBy(path.GetPoints()->PointAt(0), 1, 2);
    path.ClearAnimateMode();
    write("bezier_path", 0, [&](KTArchive& ar) { path.Serialize(ar); });
    CBezierTranslationKeyFrameList keys;
    for (int i = 0; i < 3; ++i) {
        CBezierTranslationKeyFrame* key = new CBezierTranslationKeyFrame;
        key->EnableUndo();
        key->SetTimes(5.0 * i);
        key->SetPosition({2.0 * i, 1.0 * (i % 2), 0});
        keys.AddTail(key);
    }
    keys.OnKeysChanged();
    keys.SetFollowPath(true);
    write("path_keys", 1, [&](KTArchive& ar) { keys.Serialize(ar); });
    CVectorArray points;
    points.Add({1, 2, 3});
    points.Add({1, 2, 3.00001});
    write("vector_array", 2, [&](KTArchive& ar) { points.Serialize(ar); });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("KALVO_GEOMETRY_WRITE_SEEDS")) {
        WriteSeeds(folder);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    KTMemoryFile file(const_cast<uint8_t*>(data + 1), size - 1, 0);
    KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete);
    Targets targets;
    bool failed = false;
    try {
        Read(data[0], ar, targets);
    } catch (KTException* e) {
        e->Delete();
        failed = true;
    }
    FreeUnheld(ar, failed);
    if (data[0] % 3 == 0)
        UsePath(targets.path);
    else if (data[0] % 3 == 1)
        UseKeys(targets.keys);
    return 0;
}
