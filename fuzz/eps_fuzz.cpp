// Reads arbitrary bytes as the outline hook's output from Ghostscript: the record reader and the
// building of a shape from every painted path it hands on. The interpreter itself is not fuzzed.

#include "geometry/CBezierObject.h"
#include "import/KTEPSFilter.h"
#include "platform/PostScriptRecords.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::PostScriptLimits limits;
    limits.points = 20000;
    limits.paths = 200;
    platform::PostScriptRecordReader reader(limits);
    reader.Feed(reinterpret_cast<const char*>(data), size, [](int, platform::PostScriptPath& path) {
        if (CBezierObject* shape =
                KTEPSFilter::BuildShape(path.GetCount(), path.points.data(), path.operations.data()))
            shape->Release();
    });
    reader.Finish();
    return 0;
}
