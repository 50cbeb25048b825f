// The plug-in library's one export.

#include "foundation/KTObject.h"
#include "importer_plugin/KLVTPlugInInterface.h"

namespace {

// The runtime-class registry that the library's classes fill when it is loaded goes when it is
// unloaded, so that a host loading it again and again does not collect registries.
struct RegistryRelease {
    ~RegistryRelease() { FreeClassRegistry(); }
} g_registryRelease;

} // namespace

extern "C" int MFIGetImporterInterface(MFIPlugInInterface** out) {
    // Made on the first call and destroyed when the library goes away at exit.
    static KLVTPlugInInterface s_interface;
    if (out)
        *out = &s_interface;
    return 1;
}
