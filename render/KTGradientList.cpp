/*
 * Keeps gradient stops sorted by magnitude and deletes them with the list.
 */
#include "render/KTGradientList.h"

KTGradientList::~KTGradientList() {
    DeleteAll();
}

void KTGradientList::DeleteAll() {
    // GetNext moves pos on before the record is deleted; RemoveAll then drops the dangling
    // pointers.
    for (KTPosition pos = GetHeadPosition(); pos;)
        delete static_cast<KTGradientStop*>(GetNext(pos));
    RemoveAll();
}

KTPosition KTGradientList::InsertSorted(KTGradientStop* stop) {
    for (KTPosition pos = GetHeadPosition(); pos; GetNext(pos)) {
        const float m = StopAt(pos)->magnitude;
        // Inserting 2 into 1, 2, 2, 3 puts it between the two equal stops.
        if (m == stop->magnitude)
            return InsertAfter(pos, stop);
        if (m > stop->magnitude)
            return InsertBefore(pos, stop);
    }
    return AddTail(stop);
}
