#pragma once
// The built-in AutoCAD reader plug-in: its entry, which the framework calls by command code.

#include "import/framework/e3_interfaces.h"

#include <cstdint>

intptr_t AutocadPluginEntry(int32_t command, intptr_t argument, intptr_t argument2);
