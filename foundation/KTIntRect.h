#pragma once
// KTIntRect is declared beside KTIntPoint.
#include "foundation/KTIntPoint.h"
