// Reads arbitrary bytes as a scene document file: the first byte picks the plain form (even) or the
// compound form (odd, the rest written to a file and its "Contents" stream read through the compound
// reader); then the header, and for versions 7 and 8 the settings and the scene record, as the
// document reads them. What the records took in goes with them; the archive frees what a failed load
// created and nothing took.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/SceneFileRecords.h"
#include "export/CExportData.h"
#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"
#include "foundation/UndoManager.h"
#include "platform/CompoundFile.h"
#include "scene/CAnimationParameters.h"
#include "scene/CExtentObject.h"
#include "scene/CSceneObject.h"

namespace {

// The stream of a compound file given as bytes; false when the reader refuses it.
bool CompoundContents(const uint8_t* data, size_t size, std::vector<uint8_t>& contents) {
    static const std::string path = "/tmp/kalvo-scenefile-fuzz-" + std::to_string(::getpid()) + ".q3d";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    if (!written)
        return false;
    platform::CompoundFile storage;
    const bool ok = storage.Open(path.c_str()) == platform::CompoundFile::kOk &&
                    storage.ReadRootStream("Contents", contents) == platform::CompoundFile::kOk;
    storage.Close();
    std::remove(path.c_str());
    return ok;
}

void ReadDocument(const std::vector<uint8_t>& bytes) {
    if (bytes.empty())
        return;
    KTUndoSuppressor suppress;
    const uint32_t rate = GetAnimationFrameRate();
    const bool seconds = IsAnimationTimeInSeconds();
    CAnimationParameters animation;
    CExportData exportData;
    CExtentObject extent;
    // Managed, as the document's scene: its last release frees it with everything it holds.
    CSceneObject* scene = new CSceneObject;
    scene->EnableUndo();
    scene->AddRef();
    {
        std::vector<uint8_t> copy(bytes);
        KTMemoryFile file(copy.data(), copy.size(), 0);
        KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete);
        try {
            uint32_t format = 0;
            const uint32_t version = scenefile::ReadHeader(ar, &format);
            if (version == 7 || version == 8) {
                scenefile::Settings settings;
                settings.animation = &animation;
                settings.exportData = &exportData;
                settings.extent = &extent;
                scenefile::ReadSettings(ar, version, settings);
                SetAnimationFrameRate(animation.framesPerSecond);
                SetAnimationTimeInSeconds(animation.IsTimeInSeconds());
                scene->Serialize(ar);
                scene->UpdateBounds();
            }
        } catch (KTException* e) {
            e->Delete();
        }
        ar.Abort();
    }
    scene->Release();
    SetAnimationFrameRate(rate);
    SetAnimationTimeInSeconds(seconds);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    std::vector<uint8_t> bytes;
    if (data[0] & 1) {
        if (!CompoundContents(data + 1, size - 1, bytes))
            return 0;
    } else {
        bytes.assign(data + 1, data + size);
    }
    ReadDocument(bytes);
    return 0;
}
