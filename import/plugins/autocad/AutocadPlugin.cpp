#include "import/plugins/autocad/AutocadPlugin.h"

intptr_t AutocadPluginEntry(int32_t command, intptr_t, intptr_t) {
    switch (command) {
    case kE3Version:
        return 112;
    case kE3Register:
        // Accepted; its file types come with its readers.
        return 1;
    default:
        return 0;
    }
}
