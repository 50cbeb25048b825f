// Loads arbitrary bytes as a memory bitmap: the first byte chooses a BMP block (raw or compressed) or
// an archive record of any version; whatever loads is then saved, scaled and cropped again.

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"
#include "movie/KTMemoryDIB.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

void Exercise(KTMemoryDIB& dib) {
    if (!dib.IsValid())
        return;
    std::vector<uint8_t> block;
    if (dib.SaveToBMPBlob(true, block)) {
        KTMemoryDIB again;
        if (!again.LoadFromBMPBlob(block.data(), block.size()))
            __builtin_trap(); // what was saved must load
    }
    std::unique_ptr<KTMemoryDIB> scaled(dib.CreateScaledCopy(dib.GetWidth() / 2 + 1, dib.GetHeight() + 1));
    dib.UpdateAlphaFlag();
    if (dib.GetWidth() <= 4096 && dib.GetHeight() <= 4096) {
        int32_t x, y;
        dib.CropToContent(x, y);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    KTMemoryDIB dib;
    if (data[0] & 1) {
        std::vector<uint8_t> bytes(data + 1, data + size);
        KTMemoryFile file(bytes.data(), bytes.size(), 0);
        KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete);
        try {
            dib.Serialize(ar);
        } catch (KTException* e) {
            e->Delete();
            return 0;
        }
    } else {
        dib.LoadFromBMPBlob(data + 1, size - 1);
    }
    Exercise(dib);
    return 0;
}
