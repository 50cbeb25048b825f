/*
 * Defines the map's class record, which has no create function.
 */
#include "foundation/KTMapDWordToDWord.h"

KT_IMPLEMENT_DYNAMIC(KTMapDWordToDWord, KTObject)
