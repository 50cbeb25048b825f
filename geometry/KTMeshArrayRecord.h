#pragma once
// Reading a mesh array's elements: the count is checked and the array grows with the data that really
// arrives (doubling from 1024), so a count larger than the input never allocates much more than the
// input holds; a stream that ends early raises the archive's end-of-file cause.

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"

#include <algorithm>
#include <climits>
#include <cstdint>

template <class Array, class ReadOne>
void ReadMeshArrayElements(KTArchive& ar, Array& into, ReadOne readOne) {
    const uint32_t count = ar.ReadDWord();
    if (count > uint32_t(INT_MAX))
        ThrowArchiveException(KTArchiveException::badIndex);
    int done = 0;
    while (done < int(count)) {
        int step = std::min(int(count) - done, std::max(1024, done));
        into.SetSizeBlock(done + step);
        for (int i = done; i < done + step; ++i)
            readOne(into[i]);
        done += step;
    }
}
