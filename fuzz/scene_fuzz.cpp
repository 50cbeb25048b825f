// Loads arbitrary bytes as the records of the scene model's readers: the first byte picks the record
// (key lists of the three kinds, a key, a named or preview object, the extent record, the animation
// parameters), the rest is the stream. Key lists that load are evaluated at a spread of times. What the
// records took in goes with them; the archive frees what a failed load created and nothing took.
//
// KALVO_SCENE_WRITE_SEEDS=<folder> writes seed streams into the folder and exits.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"
#include "foundation/KTIntRect.h"
#include "scene/CAnimationParameters.h"
#include "scene/CExtentObject.h"
#include "scene/CPreviewObject.h"
#include "scene/CRotationKeyFrame.h"
#include "scene/CRotationKeyFrameList.h"
#include "scene/CVectorKeyFrame.h"
#include "scene/CVectorKeyFrameList.h"

namespace {

const double kProbeTimes[] = {-1e300, -5, -0.5, 0, 0.25, 1, 3.5, 10, 99, 1e9, 1e300};

// What the records are read into; it outlives the freeing of what nothing holds.
struct Targets {
    CVectorKeyFrameList vectors;
    CTranslationKeyFrameList positions;
    CRotationKeyFrameList rotations;
    CRotationKeyFrame key;
    CNamedObject named;
    CPreviewObject preview;
    CExtentObject extent;
    CAnimationParameters parameters;
};

void Read(uint8_t kind, KTArchive& ar, Targets& to) {
    CVector v;
    CQuaternion q;
    double s = 0;
    switch (kind % 8) {
    case 0:
        to.vectors.Serialize(ar);
        for (double t : kProbeTimes)
            to.vectors.Evaluate(t, v);
        break;
    case 1:
        to.positions.Serialize(ar);
        for (double t : kProbeTimes)
            to.positions.Evaluate(t, v);
        break;
    case 2:
        to.rotations.Serialize(ar);
        for (double t : kProbeTimes) {
            to.rotations.Evaluate(t, q);
            to.rotations.EvaluateScalar(t, s);
        }
        break;
    case 3:
        to.key.Serialize(ar);
        break;
    case 4:
        to.named.Serialize(ar);
        break;
    case 5:
        to.preview.Serialize(ar);
        to.preview.GetPreviewFrameCount();
        break;
    case 6:
        to.extent.Serialize(ar);
        to.extent.GetPixelRect();
        break;
    default:
        to.parameters.Serialize(ar);
        to.parameters.GetFrameCount();
        to.parameters.GetFrameAtTime(3.5);
        break;
    }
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
    CTranslationKeyFrameList path;
    for (int i = 0; i < 4; ++i) {
        auto* key = new CTranslationKeyFrame(CVector(i, i * i, 1));
        key->SetStartAndEnd(10.0 * i, 10.0 * i + (i % 2));
        key->SetEaseIn(i * 0.5);
        key->EnableUndo();
        path.AddTail(key);
    }
    path.SetLabel("Position");
    write("translation_list", 1, [&](KTArchive& ar) { path.Serialize(ar); });
    CRotationKeyFrameList turns;
    for (int i = 0; i < 3; ++i) {
        auto* key = new CRotationKeyFrame(CQuaternion(0.7 * i, CVector(0, 1, i)));
        key->SetTimes(5.0 * i);
        key->EnableUndo();
        turns.AddTail(key);
    }
    write("rotation_list", 2, [&](KTArchive& ar) { turns.Serialize(ar); });
    CPreviewObject preview;
    const uint8_t movie[40] = {'F', 'W', 'S', 6};
    preview.SetPreviewMovie(movie, sizeof movie);
    preview.SetName("preview");
    write("preview", 5, [&](KTArchive& ar) { preview.Serialize(ar); });
    CExtentObject extent;
    write("extent", 6, [&](KTArchive& ar) { extent.Serialize(ar); });
    CAnimationParameters parameters;
    write("animation", 7, [&](KTArchive& ar) { parameters.Serialize(ar); });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("KALVO_SCENE_WRITE_SEEDS")) {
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
    try {
        Read(data[0], ar, targets);
    } catch (KTException* e) {
        e->Delete();
    }
    // The targets own what they received; the archive frees the rest when it goes.
    return 0;
}
