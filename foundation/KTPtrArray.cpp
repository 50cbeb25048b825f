/*
 * Sets up the dynamic class support of KTPtrArray, naming KTObject as base.
 */
#include "foundation/KTPtrArray.h"

KT_IMPLEMENT_DYNAMIC(KTPtrArray, KTObject)
