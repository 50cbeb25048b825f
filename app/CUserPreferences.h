#pragma once
// Placeholder until the preferences record lands; replaced by the real record.

#include <cstdint>

#include "foundation/KTString.h"
#include "modeler/KTModelerState.h"
#include "scene/CExtentObject.h"

class CUserPreferences {
public:
    CUserPreferences() = default;
    bool Load() { return true; }
    bool Save() { return true; }
    bool SaveModelerState() { return true; }
    CExtentObject outputExtent;
};
