#pragma once
// The per-vertex records a shaded polygon's gradient is built from, kept in ascending order of
// their magnitude. The list owns its records.

#include <cstdint>

#include "foundation/KTPtrList.h"

struct KTGradientStop {
    int32_t ringPosition = 0;
    float magnitude = 0.0f; // the sort key
    uint32_t reserved = 0;
    uint32_t colour = 0;
};

class KTGradientList : public KTPtrList {
public:
    explicit KTGradientList(int blockSize = 10) : KTPtrList(blockSize) {}
    ~KTGradientList() override;

    // Takes ownership. After the first stop with an equal magnitude, else before the first with a
    // greater one, else at the tail.
    KTPosition InsertSorted(KTGradientStop* stop);
    KTGradientStop* StopAt(KTPosition pos) const { return static_cast<KTGradientStop*>(GetAt(pos)); }
    // Deletes every record and empties the list.
    void DeleteAll();
};
