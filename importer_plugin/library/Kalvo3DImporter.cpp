// The plug-in library's one export.

#include "importer_plugin/KLVTPlugInInterface.h"

extern "C" int MFIGetImporterInterface(MFIPlugInInterface** out) {
    // Made on the first call and destroyed when the library goes away at exit.
    static KLVTPlugInInterface s_interface;
    if (out)
        *out = &s_interface;
    return 1;
}
