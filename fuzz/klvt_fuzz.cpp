// Reads arbitrary bytes with the importer plug-in's KLVT reader and converts the movie into a recording
// host, which must see no misuse of its objects and get back everything the plug-in made.

#include "importer_plugin/KLVTPlugInInterface.h"
#include "importer_plugin/KTKLVTReader.h"
#include "movie/KTRenderer.h"
#include "tests/importer_plugin/RecordingHost.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KTRenderer movie;
    KTKLVTReader reader;
    if (!reader.LoadMemory(data, size, &movie))
        return 0;
    klvthost::RecordingHost host;
    host.KeepEdges(false);
    KLVTPlugInInterface plugIn;
    if (!plugIn.BindModules(&host))
        std::abort();
    plugIn.SetTimeline(7, (size & 1) != 0);
    plugIn.SelectVersion(std::min<uint32_t>(reader.GetVersion(), KLVTPlugInInterface::kNewestVersion));
    plugIn.ConvertMovie(movie);
    if (!host.errors().empty() || host.liveObjects() != 0) {
        std::fprintf(stderr, "host: %s, %d objects alive\n",
                     host.errors().empty() ? "no misuse" : host.errors().front().c_str(), host.liveObjects());
        std::abort();
    }
    return 0;
}
