// The engine's value block against the growth rules it keeps, modelled here by a block that is always
// exactly its capacity: counts, capacities and every element up to the capacity agree after each of a
// long run of random sizes, writes, insertions, removals, copies and trims, at several lengths.

#include "render/KTValueBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// The rules with the block reallocated to the capacity at every growth.
class ExactBlock {
public:
    void SetSize(int n, int growBy = -1) {
        // Minus one keeps the current step; any other value replaces it and stays in force for
        // later growths.
        if (growBy != -1)
            m_growBy = growBy;
        // Emptying drops the storage too, so capacity returns to 0 and the next growth counts as a
        // first allocation. The growth step survives.
        if (n <= 0) {
            m_data.clear();
            m_count = 0;
            return;
        }
        // A first allocation takes exactly n and ignores the step: SetSize(1) gives capacity 1,
        // then SetSize(2) gives max(1 + 64, 2) = 65.
        if (m_data.empty()) {
            m_data.assign(size_t(n), 0);
        } else if (n > int(m_data.size())) {
            const int64_t grown = int64_t(m_data.size()) + std::max(m_growBy, 0);
            std::vector<int> block(size_t(std::max<int64_t>(grown, n)), 0);
            // Only the counted elements move, so slots past the count turn to zero here, whereas a
            // resize within the capacity leaves their old values.
            std::copy(m_data.begin(), m_data.begin() + m_count, block.begin());
            m_data.swap(block);
        }
        m_count = n;
    }
    void FreeExtra() {
        if (int(m_data.size()) == m_count)
            return;
        m_data.resize(size_t(m_count));
        m_data.shrink_to_fit();
    }
    void SetAtGrow(int i, int e) {
        if (i >= m_count)
            SetSize(i + 1);
        m_data[size_t(i)] = e;
    }
    // An index past the end grows the block to index + n, and the slots between the old count and
    // index keep whatever the growth left there.
    void InsertAt(int index, int e, int n) {
        if (n <= 0 || index < 0)
            return;
        if (index < m_count) {
            // SetSize overwrites m_count, so the old count is kept for the shift, which runs from
            // the top down because the ranges can overlap.
            const int old = m_count;
            SetSize(m_count + n);
            for (int i = old - 1; i >= index; --i)
                m_data[size_t(i + n)] = m_data[size_t(i)];
        } else {
            SetSize(index + n);
        }
        for (int i = 0; i < n; ++i)
            m_data[size_t(index + i)] = e;
    }
    // Capacity stays and the vacated tail keeps its values: removing one element at 1 from 1 2 3 4
    // leaves 1 3 4 4 with a count of 3.
    void RemoveAt(int index, int n) {
        if (index < 0 || n <= 0 || index >= m_count)
            return;
        n = std::min(n, m_count - index);
        for (int i = index + n; i < m_count; ++i)
            m_data[size_t(i - n)] = m_data[size_t(i)];
        m_count -= n;
    }
    int Count() const { return m_count; }
    int Capacity() const { return int(m_data.size()); }
    int At(int i) const { return m_data[size_t(i)]; }

private:
    std::vector<int> m_data;
    int m_count = 0;
    int m_growBy = 64;
};

// Stale slots past the count are compared as well. A failed assertion leaves only this function,
// so the caller has to test HasFatalFailure.
void ExpectSame(const KTValueBlock<int>& got, const ExactBlock& expected, int step) {
    ASSERT_EQ(got.GetSize(), expected.Count()) << "step " << step;
    ASSERT_EQ(got.GetCapacity(), expected.Capacity()) << "step " << step;
    for (int i = 0; i < expected.Capacity(); ++i)
        ASSERT_EQ(got.GetData()[i], expected.At(i)) << "step " << step << " element " << i;
}

} // namespace

TEST(KTValueBlock, GrowsAsTheBlockOfExactlyItsCapacity) {
    for (int length : {100, 2000, 40000}) {
        SCOPED_TRACE(length);
        std::mt19937 rng{uint32_t(length)};
        KTValueBlock<int> block;
        ExactBlock reference;
        int value = 1;
        for (int step = 0; step < 4000; ++step) {
            const int count = reference.Count();
            // May equal the count, which makes an insertion an append and a removal a no-op.
            const int at = int(rng() % uint32_t(count + 1));
            switch (rng() % 16) {
            case 0: { // shrink, then keep adding
                // With count 10 this takes off 0 to 3; with count 0 it can ask for size -1, which
                // empties the block.
                const int n = count - int(rng() % uint32_t(count / 4 + 2));
                block.SetSize(n);
                reference.SetSize(n);
                break;
            }
            case 1: {
                // A step of 0 is possible and makes each reallocation fit the request exactly.
                const int grow = int(rng() % 5) == 0 ? int(rng() % 100) : -1;
                const int n = count + int(rng() % 200);
                block.SetSize(n, grow);
                reference.SetSize(n, grow);
                break;
            }
            case 2:
                if (rng() % 8 == 0) {
                    block.FreeExtra();
                    reference.FreeExtra();
                }
                break;
            case 3: {
                const int n = 1 + int(rng() % 3);
                block.InsertAt(at, value, n);
                // The value advances only in the second call, so both blocks receive the same one.
                reference.InsertAt(at, value++, n);
                break;
            }
            case 4: {
                const int n = 1 + int(rng() % 4);
                block.RemoveAt(at, n);
                reference.RemoveAt(at, n);
                break;
            }
            case 5:
                if (rng() % 64 == 0) {
                    block.SetSize(0);
                    reference.SetSize(0);
                }
                break;
            default: { // adding one at a time, as the arrays' Add does
                // Gives 1, 5 and 100 additions a step for the three lengths.
                const int runs = std::max(1, length / 400);
                for (int k = 0; k < runs && reference.Count() < length; ++k) {
                    block.SetAtGrow(reference.Count(), value);
                    reference.SetAtGrow(reference.Count(), value++);
                }
                break;
            }
            }
            ExpectSame(block, reference, step);
            if (HasFatalFailure())
                return;
        }
        KTValueBlock<int> copy;
        copy.CopyFrom(block);
        ASSERT_EQ(copy.GetSize(), block.GetSize());
        for (int i = 0; i < block.GetSize(); ++i)
            ASSERT_EQ(copy[i], block[i]);
    }
}
