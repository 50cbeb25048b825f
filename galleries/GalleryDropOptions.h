#pragma once
// The two drop options of the gallery tool bar that the cells write into their drag data: the
// material drop option (1 the whole object, 2 the surface under the cursor; 2 at start) and the set
// drop option (1 or 2; 1 at start). Process-wide; the interface thread only.

#include <cstdint>

uint32_t GetMaterialDropOption();
// Values other than 1 and 2 are ignored.
void SetMaterialDropOption(uint32_t option);
uint32_t GetSetDropOption();
void SetSetDropOption(uint32_t option);
