/*
 * Keeps two independent settings behind getters and setters; each setter tests its value with
 * IsOption, so neither variable can hold anything but 1 or 2.
 */
#include "galleries/GalleryDropOptions.h"

namespace {

uint32_t g_materialDropOption = 2;
uint32_t g_setDropOption = 1;

bool IsOption(uint32_t option) {
    return option == 1 || option == 2;
}

} // namespace

uint32_t GetMaterialDropOption() {
    return g_materialDropOption;
}

void SetMaterialDropOption(uint32_t option) {
    if (IsOption(option))
        g_materialDropOption = option;
}

uint32_t GetSetDropOption() {
    return g_setDropOption;
}

void SetSetDropOption(uint32_t option) {
    if (IsOption(option))
        g_setDropOption = option;
}
