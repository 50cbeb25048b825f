#pragma once
// The tracer's list of trace segments, in node blocks of a given size. It does not own them.

#include "foundation/KTListCore.h"

struct KTTraceSegment;

class KTTraceSegmentList : public ktdetail::KTListCore<KTTraceSegment*> {
public:
    explicit KTTraceSegmentList(int blockSize = 64) : KTListCore(blockSize) {}

    void CopyFrom(const KTTraceSegmentList& other) {
        if (&other == this)
            return;
        RemoveAll();
        AddTail(other);
    }
};
