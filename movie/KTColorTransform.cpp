/*
 * Scales and shifts colour channels in integer arithmetic and folds nested transforms into one.
 * The three Apply methods share one channel formula and differ in how a colour is laid out. None
 * of them consults the identity flag; Concat does, and changing terms does not update it, so
 * UpdateIdentityFlag must follow such a change.
 */
#include "movie/KTColorTransform.h"

#include <algorithm>

namespace {

int32_t ApplyChannel(int32_t value, int32_t multiply, int32_t add) {
    // The shift rounds toward minus infinity. Value 200 with multiply 128 and add 10 gives 10 +
    // 100 = 110.
    int64_t v = add + ((int64_t(value) * multiply) >> 8);
    if (v >= 255)
        return 255;
    if (v <= 0)
        return 0;
    return int32_t(v);
}

// Inner transform (multiply, add) followed by the outer (m, a): v·M/256 + A with M = m·multiply/256 and
// A = a + add·m/256.
void ComposeChannel(int32_t& multiply, int32_t& add, int32_t innerMultiply, int32_t innerAdd) {
    // The add comes first because it needs the outer multiply before that is overwritten. Outer
    // 128 and 10 with inner 128 and 20 give add 10 + 10 = 20 and multiply 64: colour 200 becomes
    // 70 either way.
    int64_t composedAdd = add + ((int64_t(innerAdd) * multiply) >> 8);
    add = int32_t(std::clamp<int64_t>(composedAdd, -256, 256));
    multiply = int32_t((int64_t(innerMultiply) * multiply) >> 8);
}

} // namespace

void KTColorTransform::SetIdentity() {
    *this = KTColorTransform();
}

void KTColorTransform::UpdateIdentityFlag() {
    m_identity = m_alphaMultiply == 256 && m_redMultiply == 256 && m_greenMultiply == 256 &&
                 m_blueMultiply == 256 && m_alphaAdd == 0 && m_redAdd == 0 && m_greenAdd == 0 &&
                 m_blueAdd == 0;
}

void KTColorTransform::Concat(const KTColorTransform& other) {
    // Goes by the flag alone: an inner transform whose terms changed while its flag stayed true
    // would be left out.
    if (other.m_identity)
        return;
    ComposeChannel(m_alphaMultiply, m_alphaAdd, other.m_alphaMultiply, other.m_alphaAdd);
    ComposeChannel(m_redMultiply, m_redAdd, other.m_redMultiply, other.m_redAdd);
    ComposeChannel(m_greenMultiply, m_greenAdd, other.m_greenMultiply, other.m_greenAdd);
    ComposeChannel(m_blueMultiply, m_blueAdd, other.m_blueMultiply, other.m_blueAdd);
}

bool KTColorTransform::ApplyToBytes(const uint32_t* in, uint32_t* out, int count) const {
    bool translucent = false;
    for (int i = 0; i < count; ++i) {
        // The pixel is read whole before out is written, which is what lets both arrays be the
        // same.
        uint32_t c = in[i];
        uint32_t r = uint32_t(ApplyChannel(int32_t(c >> 24), m_redMultiply, m_redAdd));
        uint32_t g = uint32_t(ApplyChannel(int32_t((c >> 16) & 0xFF), m_greenMultiply, m_greenAdd));
        uint32_t b = uint32_t(ApplyChannel(int32_t((c >> 8) & 0xFF), m_blueMultiply, m_blueAdd));
        uint32_t a = uint32_t(ApplyChannel(int32_t(c & 0xFF), m_alphaMultiply, m_alphaAdd));
        if (a < 255)
            translucent = true;
        out[i] = r << 24 | g << 16 | b << 8 | a;
    }
    return translucent;
}

uint32_t KTColorTransform::ApplyToPixel(uint32_t pixel) const {
    uint32_t a = uint32_t(ApplyChannel(int32_t(pixel >> 24), m_alphaMultiply, m_alphaAdd));
    uint32_t r = uint32_t(ApplyChannel(int32_t((pixel >> 16) & 0xFF), m_redMultiply, m_redAdd));
    uint32_t g = uint32_t(ApplyChannel(int32_t((pixel >> 8) & 0xFF), m_greenMultiply, m_greenAdd));
    uint32_t b = uint32_t(ApplyChannel(int32_t(pixel & 0xFF), m_blueMultiply, m_blueAdd));
    return a << 24 | r << 16 | g << 8 | b;
}

void KTColorTransform::ApplyToInts(int32_t* colours, int count) const {
    for (int i = 0; i < count; ++i, colours += 4) {
        colours[0] = ApplyChannel(colours[0], m_blueMultiply, m_blueAdd);
        colours[1] = ApplyChannel(colours[1], m_greenMultiply, m_greenAdd);
        colours[2] = ApplyChannel(colours[2], m_redMultiply, m_redAdd);
        colours[3] = ApplyChannel(colours[3], m_alphaMultiply, m_alphaAdd);
    }
}
