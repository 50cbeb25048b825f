// Reads arbitrary bytes as an AutoCAD drawing through the framework: the binary DXF reader when the
// bytes begin with the binary sentinel, else the ASCII DXF reader, then the conversion by layer into a
// framework scene and the CAD/3D filter's materials and meshes of that scene.

#include "fuzz/AutocadFuzz.h"
#include "import/plugins/autocad/AutocadPlugin.h"

#include <cstddef>
#include <cstdint>
#include <strings.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool binary =
        size >= 18 && strncasecmp(reinterpret_cast<const char*>(data), "AutoCAD Binary DXF", 18) == 0;
    autocadfuzz::ReadThroughFilter(data, size, binary ? ReadDxbFile : ReadDxfFile);
    return 0;
}
