/*
 * Supplies the class record and GetRuntimeClass for the pointer map.
 */
#include "foundation/KTMapPtrToPtr.h"

KT_IMPLEMENT_DYNAMIC(KTMapPtrToPtr, KTObject)
