/*
 * Defines this map's class record, which is not registered by name.
 */
#include "foundation/KTMapPtrToDWord.h"

KT_IMPLEMENT_DYNAMIC(KTMapPtrToDWord, KTObject)
