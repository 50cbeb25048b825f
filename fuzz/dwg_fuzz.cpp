// Reads arbitrary bytes as a DWG drawing through the framework's reader entry (the header, classes,
// object map and objects, the placing of entities and the conversion by layer into a framework scene),
// then the CAD/3D filter's materials and meshes of that scene.

#include "fuzz/AutocadFuzz.h"
#include "import/plugins/autocad/AutocadPlugin.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    autocadfuzz::ReadThroughFilter(data, size, ReadDwgFile);
    return 0;
}
