/*
 * Defines the record used for class tests on this map.
 */
#include "foundation/KTMapDWordToPtr.h"

KT_IMPLEMENT_DYNAMIC(KTMapDWordToPtr, KTObject)
