#include "foundation/KTObArray.h"

KT_IMPLEMENT_SERIAL(KTObArray, KTObject, 0)
