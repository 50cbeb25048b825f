#pragma once
// The built-in AutoCAD reader plug-in: its entry, which the framework calls by command code, and the
// reader entries it registers for DWG, DXF and binary DXF drawings.

#include "import/framework/e3_interfaces.h"

#include <cstdint>

intptr_t AutocadPluginEntry(int32_t command, intptr_t argument, intptr_t argument2);

// Reader entries (command 1 reads the stream into the scene; 1 on success, 0 otherwise and for every
// other command).
int32_t ReadDwgFile(e3_STREAM* stream, e3_SCENE* scene, intptr_t readerData, int32_t command);
int32_t ReadDxfFile(e3_STREAM* stream, e3_SCENE* scene, intptr_t readerData, int32_t command);
int32_t ReadDxbFile(e3_STREAM* stream, e3_SCENE* scene, intptr_t readerData, int32_t command);

// The type ids the registration received (0 when refused): DWG, DXF, binary DXF.
int32_t AutocadTypeId(int32_t which);
