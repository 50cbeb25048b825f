#pragma once
// CPreviewFrame: one frame record of the preview-and-export view: its thumbnail (the bitmap itself), a
// flag word and the two estimated byte sizes. The view owns an array of them; the animation reel reads
// the thumbnails and sizes and writes the selection bits.

#include <cstdint>

#include "movie/KTMemoryDIB.h"

class CPreviewFrame : public KTMemoryDIB {
public:
    static constexpr uint32_t kStale = 0x1;    // not rendered since the last reset
    static constexpr uint32_t kSelected = 0x2; // selected on the reel
    static constexpr uint32_t kCurrent = 0x4;  // the reel's current frame

    uint32_t flags = 0;
    // Estimated byte size at the export scale; negative when there is none yet.
    int32_t size = 0;
    // Estimated byte size at scale 1, the figure the size is compared with; below 1 when there is none.
    int32_t reference = 0;
};
