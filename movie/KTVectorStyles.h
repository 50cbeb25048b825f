#pragma once
// KTVectorStyles: how the vector engine draws one object: fill mode, edge (outline) mode, the outline's
// colour and width, the pen nib, a priority for shared edges and three option bits. KTVectorStylesArray
// holds the engine's list of distinct style sets.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/KTObject.h"

class KTLineStyle;
class KTMemoryDIB;

class KTVectorStyles : public KTObject {
    KT_DECLARE_SERIAL(KTVectorStyles)
public:
    static constexpr uint32_t kFillBits = 0xFFF;
    static constexpr uint32_t kEdgeBits = 0xFF000;
    static constexpr uint32_t kFillFromDefaults = 1u << 7;
    static constexpr uint32_t kPenOutlines = 1u << 14;       // edge mode 2
    static constexpr uint32_t kEdgesFromDefaults = 1u << 15; // edge mode 3
    static constexpr uint32_t kNoFillAccumulated = 1u << 31;
    // Largest side of a pen bitmap in cells: 4 MiB of pixels, and at most 1024 delayed pen rows.
    static constexpr int kMaxPenSide = 1024;

    KTVectorStyles();
    KTVectorStyles(const KTVectorStyles& other);
    KTVectorStyles& operator=(const KTVectorStyles& other);
    ~KTVectorStyles() override;

    int32_t GetPriority() const { return m_priority; }
    void SetPriority(int32_t priority) { m_priority = priority; }
    uint32_t GetLineColor() const;
    KTLineStyle* SetLineColor(uint32_t color);
    // Points; the stored hundredths 1 read as 0.
    double GetLineWidth() const;
    // Stores points × 100, truncated and limited to 0..65535.
    void SetLineWidth(double points);
    uint16_t GetLineWidthHundredths() const;
    double GetFactor() const { return m_factor; }
    void SetFactor(double factor) { m_factor = factor; }
    double GetAmount() const { return m_amount; }
    void SetAmount(double amount) { m_amount = amount; }
    int32_t GetChoice() const { return m_choice; }
    void SetChoice(int32_t choice) { m_choice = choice; }
    KTLineStyle* GetLineStyle() const { return m_lineStyle; }
    KTMemoryDIB* GetPenBitmap() const { return m_penBitmap; }
    // Takes ownership of the pen bitmap (null deletes the present one).
    void SetPenBitmap(KTMemoryDIB* bitmap);

    // The pen nib in the outline colour on opaque white, size pixels square (larger when the nib does
    // not fit), drawn at the magnification (at least 1). The caller owns the bitmap.
    KTMemoryDIB* RenderLinePreview(int size, int magnification) const;
    // With pen outlines (edge mode 2) makes the pen bitmap for the sampling factor and answers true;
    // otherwise drops it and answers false.
    bool BuildPenBitmap(int samplingFactor);
    // The nib's radius in twips at the magnification.
    int32_t NibRadius(int magnification) const;
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    void ClearFlags() { m_flags = 0; }

    // Fill mode: bits 0-11, one per mode.
    uint32_t GetFillBits() const { return m_flags & kFillBits; }
    // Replaces bits 0-11; answers the bits that changed.
    uint32_t SetFillBits(uint32_t bits);
    void ClearFillBits() { m_flags &= ~kFillBits; }
    bool HasFill() const { return GetFillBits() != 0; }
    // Negative: no fill; else exactly that mode's bit (0-11).
    void SetFillMode(int index);
    // The highest set fill mode, -1 when none.
    int GetFillMode() const;

    // Edge mode: bits 12-19, one per mode.
    uint32_t GetEdgeBits() const { return m_flags & kEdgeBits; }
    uint32_t SetEdgeBits(uint32_t bits);
    void ClearEdgeBits() { m_flags &= ~kEdgeBits; }
    bool HasEdges() const { return GetEdgeBits() != 0; }
    void SetEdgeMode(int index);
    int GetEdgeMode() const;

    int TestBit0() const { return Bit(0); }
    int TestBit1() const { return Bit(1); }
    int TestBit2() const { return Bit(2); }
    int TestBit3() const { return Bit(3); }
    int TestBit4() const { return Bit(4); }
    int TestBit5() const { return Bit(5); }
    int TestBit6() const { return Bit(6); }
    int TestBit7() const { return Bit(7); }
    int TestBit12() const { return Bit(12); }
    int TestBit13() const { return Bit(13); }
    int TestBit14() const { return Bit(14); }
    int TestBit15() const { return Bit(15); }
    int TestBit20() const { return Bit(20); }
    int TestBit21() const { return Bit(21); }
    int TestBit22() const { return Bit(22); }
    int TestBit31() const { return Bit(31); }
    int TestBits2To4() const { return (m_flags & 0x1C) != 0; }
    int TestBits2To3() const { return (m_flags & 0x0C) != 0; }
    int TestBits4Or6() const { return (m_flags & 0x50) != 0; }
    int TestBits4Or6Or13() const { return (m_flags & 0x2050) != 0; }
    // Bit 0, 1, 2, 3 or 5, or no fill mode at all.
    int TestBits0To3Or5OrNoFill() const { return (m_flags & 0x2F) != 0 || !HasFill(); }

    void SetBit20() { m_flags |= 1u << 20; }
    void SetBit21() { m_flags |= 1u << 21; }
    void SetBit22() { m_flags |= 1u << 22; }
    void ClearBit20() { m_flags &= ~(1u << 20); }
    void ClearBit21() { m_flags &= ~(1u << 21); }
    void ClearBit22() { m_flags &= ~(1u << 22); }
    void SetBit31() { m_flags |= kNoFillAccumulated; }

    // This becomes own, with the fill bits of the defaults when own has bit 7, and the edge bits, line,
    // nib and option bits 20-22 of the defaults when own has bit 15.
    void Merge(const KTVectorStyles& own, const KTVectorStyles& defaults);
    // ORs other's flags in; sets bit 31 when other has no fill mode. Answers whether it has one.
    bool AccumulateFlags(const KTVectorStyles& other);

    // Version 4; reads versions 1 to 4.
    void Serialize(KTArchive& ar) override;

private:
    int Bit(int n) const { return int((m_flags >> n) & 1); }

    int32_t m_priority = 0;
    KTLineStyle* m_lineStyle = nullptr; // owned
    uint32_t m_flags = 0;
    double m_factor = 1.0;              // nib aspect
    KTMemoryDIB* m_penBitmap = nullptr; // owned, never stored
    double m_amount = 0.0;              // nib angle in degrees
    int32_t m_choice = 0;               // bit 0: round nib
};

// Equal priority and flags and the very same line style object.
bool KTVectorStylesEqual(const KTVectorStyles& a, const KTVectorStyles& b);

class KTVectorStylesArray {
public:
    KTVectorStylesArray() = default;
    KTVectorStylesArray(const KTVectorStylesArray&) = default;
    KTVectorStylesArray& operator=(const KTVectorStylesArray&) = default;

    int GetSize() const { return int(m_data.size()); }
    int GetCount() const { return GetSize(); }
    KTVectorStyles& operator[](int index) { return m_data[size_t(index)]; }
    const KTVectorStyles& operator[](int index) const { return m_data[size_t(index)]; }
    KTVectorStyles& ElementAt(int index) { return m_data[size_t(index)]; }
    const KTVectorStyles& GetAt(int index) const { return m_data[size_t(index)]; }

    // New elements are default style sets; 0 frees the storage.
    void SetSize(int n, int growBy = -1);
    void FreeExtra() { m_data.shrink_to_fit(); }
    void RemoveAll() { SetSize(0); }
    void SetAtGrow(int index, const KTVectorStyles& styles);
    int Add(const KTVectorStyles& styles);
    void InsertAt(int index, const KTVectorStyles& styles, int count = 1);
    void InsertAt(int index, const KTVectorStylesArray& other);
    void RemoveAt(int index, int count = 1);
    // The first element KTVectorStylesEqual to styles, else a copy is appended.
    int FindOrAdd(const KTVectorStyles& styles);

private:
    void Reserve(size_t n);

    std::vector<KTVectorStyles> m_data;
    int m_growBy = 64;
};
