/*
 * Holds the fill, edge and line settings of a vector style, plus a growable array of such styles.
 * Modes are single bits in one flag word, and colour and width live in a line style object that
 * each instance owns for itself. Merge resolves a style against defaults, taking over the fill
 * part, the edge part or both as the flags ask. The array copies its arguments before it
 * reallocates, so an element may be passed back into its own array.
 */
#include "movie/KTVectorStyles.h"

#include <algorithm>
#include <cmath>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "movie/KTFillStyle.h"
#include "movie/KTMemoryDIB.h"

KT_IMPLEMENT_SERIAL(KTVectorStyles, KTObject, KT_VERSIONABLE_SCHEMA | 4)

namespace {

// Bits 20 to 22, just above the edge modes' bits 12 to 19; Merge moves them together with the edge
// bits.
constexpr uint32_t kOptionBits = 7u << 20;

// The result counts from first, not from bit 0: with first 12 and count 8, bits 12 and 15 both set
// give 3. No set bit gives -1.
int HighestBit(uint32_t bits, int first, int count) {
    for (int i = count - 1; i >= 0; --i)
        if (bits & (1u << (first + i)))
            return i;
    return -1;
}

} // namespace

KTVectorStyles::KTVectorStyles() : m_lineStyle(new KTLineStyle(0x000000FF, 0)) {}

// The line style must exist before the assignment, which writes through m_lineStyle and does not
// allocate it.
KTVectorStyles::KTVectorStyles(const KTVectorStyles& other)
    : KTObject(other), m_lineStyle(new KTLineStyle(0x000000FF, 0)) {
    *this = other;
}

KTVectorStyles& KTVectorStyles::operator=(const KTVectorStyles& other) {
    if (this == &other)
        return *this;
    m_priority = other.m_priority;
    m_lineStyle->m_color = other.m_lineStyle->m_color;
    m_lineStyle->UpdateTransparency();
    m_lineStyle->m_width = other.m_lineStyle->m_width;
    m_flags = other.m_flags;
    m_factor = other.m_factor;
    m_amount = other.m_amount;
    m_choice = other.m_choice;
    KTMemoryDIB* copy = nullptr;
    if (other.m_penBitmap) {
        copy = new KTMemoryDIB;
        *copy = *other.m_penBitmap;
    }
    // The bitmap is duplicated because each object deletes its own; this call frees the previous
    // one, and a null copy just clears it.
    SetPenBitmap(copy);
    return *this;
}

KTVectorStyles::~KTVectorStyles() {
    delete m_lineStyle;
    delete m_penBitmap;
}

uint32_t KTVectorStyles::GetLineColor() const {
    return m_lineStyle->m_color.GetWord();
}

KTLineStyle* KTVectorStyles::SetLineColor(uint32_t color) {
    m_lineStyle->m_color.SetWord(color);
    // Has to follow each change of the colour, as it does in the assignment and in Merge.
    m_lineStyle->UpdateTransparency();
    return m_lineStyle;
}

uint16_t KTVectorStyles::GetLineWidthHundredths() const {
    return m_lineStyle->m_width;
}

double KTVectorStyles::GetLineWidth() const {
    uint16_t w = m_lineStyle->m_width;
    // A stored width of 1 stands for 0 points; other values are hundredths, so 250 gives 2.5.
    return w == 1 ? 0.0 : w / 100.0;
}

void KTVectorStyles::SetLineWidth(double points) {
    double hundredths = points * 100;
    if (!(hundredths > 0)) // also NaN
        hundredths = 0;
    // Fractions are cut, not rounded: 1.239 points is stored as 123. The cap comes before the
    // cast, because converting a double beyond the 16-bit range is undefined; 700 points becomes
    // 65535.
    m_lineStyle->m_width = uint16_t(std::min(std::trunc(hundredths), 65535.0));
}

// Takes ownership of the bitmap. Passing the one already held must do nothing, or it would be
// deleted while still in use.
void KTVectorStyles::SetPenBitmap(KTMemoryDIB* bitmap) {
    if (bitmap == m_penBitmap)
        return;
    delete m_penBitmap;
    m_penBitmap = bitmap;
}

uint32_t KTVectorStyles::SetFillBits(uint32_t bits) {
    // The difference is taken before the flags are overwritten; bits outside the mask are ignored.
    uint32_t changed = (m_flags ^ bits) & kFillBits;
    m_flags = (m_flags & ~kFillBits) | (bits & kFillBits);
    return changed;
}

// An index outside 0 to 11 leaves no fill mode set, which GetFillMode reports as -1.
void KTVectorStyles::SetFillMode(int index) {
    ClearFillBits();
    if (index >= 0 && index < 12)
        m_flags |= 1u << index;
}

int KTVectorStyles::GetFillMode() const {
    return HighestBit(m_flags, 0, 12);
}

uint32_t KTVectorStyles::SetEdgeBits(uint32_t bits) {
    uint32_t changed = (m_flags ^ bits) & kEdgeBits;
    m_flags = (m_flags & ~kEdgeBits) | (bits & kEdgeBits);
    return changed;
}

void KTVectorStyles::SetEdgeMode(int index) {
    ClearEdgeBits();
    if (index >= 0 && index < 8)
        m_flags |= 1u << (12 + index);
}

int KTVectorStyles::GetEdgeMode() const {
    return HighestBit(m_flags, 12, 8);
}

void KTVectorStyles::Merge(const KTVectorStyles& own, const KTVectorStyles& defaultStyles) {
    // own and the defaults may be this object.
    KTVectorStyles source(own);
    KTVectorStyles defaults(defaultStyles);
    *this = source;
    // The conditions test the untouched source, as m_flags is being rewritten here. Priority and
    // pen bitmap come from own in either case.
    if (source.m_flags & kFillFromDefaults)
        m_flags = (m_flags & ~kFillBits) | (defaults.m_flags & kFillBits);
    if (source.m_flags & kEdgesFromDefaults) {
        m_flags = (m_flags & ~(kEdgeBits | kOptionBits)) | (defaults.m_flags & (kEdgeBits | kOptionBits));
        m_lineStyle->m_color = defaults.m_lineStyle->m_color;
        m_lineStyle->UpdateTransparency();
        m_lineStyle->m_width = defaults.m_lineStyle->m_width;
        m_factor = defaults.m_factor;
        m_amount = defaults.m_amount;
        m_choice = defaults.m_choice;
    }
}

// Flags only accumulate, so once a style without a fill has been added, bit 31 stays set whatever
// follows.
bool KTVectorStyles::AccumulateFlags(const KTVectorStyles& other) {
    m_flags |= other.m_flags;
    if (!other.HasFill())
        SetBit31();
    return other.HasFill();
}

bool KTVectorStylesEqual(const KTVectorStyles& a, const KTVectorStyles& b) {
    return a.GetPriority() == b.GetPriority() && a.GetFlags() == b.GetFlags() &&
           a.GetLineStyle() == b.GetLineStyle();
}

void KTVectorStyles::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t(4) << m_priority << GetLineColor() << m_lineStyle->m_width << m_flags << m_factor
           << m_amount << m_choice;
        return;
    }
    uint32_t version = ar.ReadDWord();
    // Checked before a field is changed, so an unknown version leaves the object as it was.
    if (version < 1 || version > 4)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName.GetString());
    m_priority = int32_t(ar.ReadDWord());
    SetLineColor(ar.ReadDWord());
    if (version == 1) {
        // Version 1 holds the width as a double in points, so 1.5 goes through the setter and
        // becomes 150; later versions hold the 16-bit hundredths directly.
        SetLineWidth(ar.ReadDouble());
        m_flags = ar.ReadDWord();
        return;
    }
    m_lineStyle->m_width = ar.ReadWord();
    m_flags = ar.ReadDWord();
    if (version == 2) {
        // Edge mode 2 of these files is today's edge mode 3.
        if (m_flags & kPenOutlines)
            m_flags = (m_flags & ~kPenOutlines) | kEdgesFromDefaults;
        return;
    }
    m_factor = ar.ReadDouble();
    m_amount = ar.ReadDouble();
    m_choice = int32_t(ar.ReadDWord());
}

// ---- array --------------------------------------------------------------------------------------------

void KTVectorStylesArray::Reserve(size_t n) {
    if (n <= m_data.capacity())
        return;
    // Without a fixed step the array grows by an eighth of its size, within 4 to 1024: 100
    // elements in a capacity of 100, asked for 101, reserve 112.
    size_t step = m_growBy > 0 ? size_t(m_growBy) : std::clamp<size_t>(m_data.size() / 8, 4, 1024);
    m_data.reserve(std::max(n, m_data.capacity() + step));
}

void KTVectorStylesArray::SetSize(int n, int growBy) {
    if (growBy >= 0)
        m_growBy = growBy;
    if (n <= 0) {
        // Swapping with an empty vector gives the memory back, which clear() would not.
        std::vector<KTVectorStyles>().swap(m_data);
        return;
    }
    Reserve(size_t(n));
    m_data.resize(size_t(n));
}

void KTVectorStylesArray::SetAtGrow(int index, const KTVectorStyles& styles) {
    if (index < 0)
        return;
    if (index >= GetSize()) {
        KTVectorStyles copy(styles); // styles may live in this array
        // Growing may leave a gap: index 5 in an array of 2 makes elements 2 to 4 default styles.
        SetSize(index + 1);
        m_data[size_t(index)] = copy;
        return;
    }
    m_data[size_t(index)] = styles;
}

int KTVectorStylesArray::Add(const KTVectorStyles& styles) {
    int index = GetSize();
    SetAtGrow(index, styles);
    return index;
}

void KTVectorStylesArray::InsertAt(int index, const KTVectorStyles& styles, int count) {
    if (index < 0 || count <= 0)
        return;
    KTVectorStyles copy(styles);
    if (index > GetSize())
        SetSize(index);
    Reserve(m_data.size() + size_t(count));
    m_data.insert(m_data.begin() + index, size_t(count), copy);
}

void KTVectorStylesArray::InsertAt(int index, const KTVectorStylesArray& other) {
    if (index < 0 || other.m_data.empty())
        return;
    // The copy allows an array to be inserted into itself; growing would otherwise invalidate the
    // source range.
    std::vector<KTVectorStyles> copy(other.m_data);
    if (index > GetSize())
        SetSize(index);
    Reserve(m_data.size() + copy.size());
    m_data.insert(m_data.begin() + index, copy.begin(), copy.end());
}

void KTVectorStylesArray::RemoveAt(int index, int count) {
    if (index < 0 || count <= 0 || index >= GetSize())
        return;
    // Limits the count to what follows index: 10 from index 3 of 5 elements removes 2. Subtracting
    // avoids the overflow that index + count could have.
    count = std::min(count, GetSize() - index);
    m_data.erase(m_data.begin() + index, m_data.begin() + index + count);
}

// Searches from the front, so the first equal entry wins; otherwise the index of the appended copy
// is returned.
int KTVectorStylesArray::FindOrAdd(const KTVectorStyles& styles) {
    for (int i = 0; i < GetSize(); ++i)
        if (KTVectorStylesEqual(m_data[size_t(i)], styles))
            return i;
    return Add(styles);
}
