#pragma once
// The tracer's working records: region keys, boundary records between two cells, the points and
// chains strung through grid vertices, and the fitted trace segments.

#include <cstdint>

#include "foundation/KTMapDWordToDWord.h"

class KTPolmoTracer;

// A region on one side of a boundary: its value and the style index of the cell's owner.
struct KTTraceKey {
    int32_t value = 0;
    int32_t style = 0;
    bool operator==(const KTTraceKey& o) const { return value == o.value && style == o.style; }
    bool operator!=(const KTTraceKey& o) const { return !(*this == o); }
};

// Grid vertex packed as x (unsigned 16 bits) | y (signed 16 bits) << 16.
inline uint32_t PackVertex(int x, int y) {
    return uint32_t(uint16_t(x)) | (uint32_t(uint16_t(int16_t(y))) << 16);
}
inline int VertexX(uint32_t v) {
    return int(v & 0xFFFF);
}
inline int VertexY(uint32_t v) {
    return int(int16_t(uint16_t(v >> 16)));
}

struct KTTraceVertex {
    uint32_t vertex = 0;
    uint32_t leftDepth = 0;
    uint32_t rightDepth = 0;
};

// The boundary between two cells: side A above or left, side B below or right.
struct KTTraceBoundary {
    uint8_t forced = 0;
    int32_t aValue = 0, aStyle = 0;
    uint32_t aDepth = 0;
    int32_t bValue = 0, bStyle = 0;
    uint32_t bDepth = 0;
    uint8_t aStack = 0, bStack = 0;

    KTTraceKey A() const { return {aValue, aStyle}; }
    KTTraceKey B() const { return {bValue, bStyle}; }
    bool Exists() const { return forced || A() != B(); }
    uint16_t Pair() const { return uint16_t(aStack | (bStack << 8)); }
};

struct KTTracePoint {
    KTTracePoint* next = nullptr; // toward the tail
    KTTracePoint* prev = nullptr; // toward the head
    uint32_t vertex = 0;
    uint32_t leftDepth = 0;
    uint32_t rightDepth = 0;
};

class KTTraceChain {
public:
    KTTraceChain() = default;
    KTTraceChain(const KTTraceChain&) = delete;
    KTTraceChain& operator=(const KTTraceChain&) = delete;

    void Append(const KTTraceVertex& v);
    void Prepend(const KTTraceVertex& v);
    void CountPair(uint16_t pair, bool swap);
    void AddPairs(const KTTraceChain& other, bool swap);
    uint16_t DominantPair() const;
    bool ExtendAcross(const KTTraceBoundary& r, uint32_t from, uint32_t to);
    bool ExtendDown(const KTTraceBoundary& r, uint32_t from, uint32_t to);
    bool MarkEnd(uint32_t vertex);
    bool Merge(KTTraceChain* other, KTTraceChain** survivor);
    void Reset();

    bool IsClosed() const { return m_headClosed && m_tailClosed; }
    bool IsEmpty() const { return m_head == nullptr; }

    KTTraceKey m_left, m_right;
    KTPolmoTracer* m_owner = nullptr;
    KTTraceChain* m_freeLink = nullptr;
    KTTracePoint* m_head = nullptr;
    KTTracePoint* m_tail = nullptr;
    int32_t m_pointCount = 0;
    uint8_t m_headClosed = 0, m_tailClosed = 0;
    uint8_t m_forced = 0;
    KTMapDWordToDWord m_pairCounts{10};

private:
    KTTracePoint* NewPoint(const KTTraceVertex& v);
};

struct KTTraceSegment {
    KTTraceSegment* next = nullptr;
    KTTraceKey left, right;
    uint32_t leftDepth = 0, rightDepth = 0;
    KTTraceVertex start, end;
    int16_t controlX = 0, controlY = 0;
    uint8_t kind = 1; // 1 line, 0 quadratic curve
    uint8_t forced = 0;
    uint8_t removed = 0;
    uint16_t stackPair = 0;

    bool IsLine() const { return kind == 1; }
};
