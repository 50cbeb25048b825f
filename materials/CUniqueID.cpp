/*
 * Gives every new identifier the installation prefix and the next value of a program-wide counter,
 * and stores and reads identifiers as versioned records. The prefix and counter live at file level
 * and are shared by all identifiers; Generate copies them into the object, so a later change of
 * either leaves existing identifiers alone. The counter seeds itself from the clock at first use
 * unless SetCounter has placed it. No lock guards this state, so identifiers must be made on one
 * thread at a time.
 */
#include "materials/CUniqueID.h"

#include <chrono>
#include <cstring>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"

namespace {
uint8_t g_installationPrefix[CUniqueID::kPrefixSize] = {};
uint32_t g_counterLow = 0;
uint32_t g_counterHigh = 0;

// Seconds from 1 January 1601 to 1 January 1970.
constexpr uint64_t kEpochDifferenceSeconds = 11644473600ull;
} // namespace

KTObject* CreateUniqueID() {
    return new CUniqueID;
}

KT_IMPLEMENT_RUNTIMECLASS(CUniqueID, KTObject, KT_VERSIONABLE_SCHEMA | 1, &CreateUniqueID)
KTObject* CUniqueID::CreateObjectOf() {
    return CreateUniqueID();
}
static const KTClassRegistration s_registerUniqueID(&CUniqueID::s_runtimeClass);

CUniqueID::CUniqueID() {
    Generate();
}

// A copy keeps the source's identity and draws nothing from the counter; only default construction
// and Generate do that.
CUniqueID::CUniqueID(const CUniqueID& other) : KTObject(other) {
    std::memcpy(prefix, other.prefix, sizeof prefix);
    counterLow = other.counterLow;
    counterHigh = other.counterHigh;
}

CUniqueID& CUniqueID::operator=(const CUniqueID& other) {
    if (this != &other) {
        std::memcpy(prefix, other.prefix, sizeof prefix);
        counterLow = other.counterLow;
        counterHigh = other.counterHigh;
    }
    return *this;
}

void CUniqueID::SeedCounter() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    // Nanoseconds divided by 100 give 100-nanosecond ticks, 10000000 to the second, which is why
    // the epoch difference is scaled by that number. The low word alone wraps about every 429
    // seconds, so the high word is needed to tell runs apart.
    const uint64_t ticks =
        uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count() / 100) +
        kEpochDifferenceSeconds * 10000000ull;
    g_counterLow = uint32_t(ticks);
    g_counterHigh = uint32_t(ticks >> 32);
}

void CUniqueID::SetCounter(uint32_t low, uint32_t high) {
    g_counterLow = low;
    g_counterHigh = high;
}

void CUniqueID::SetInstallationPrefix(const uint8_t value[kPrefixSize]) {
    std::memcpy(g_installationPrefix, value, kPrefixSize);
}

void CUniqueID::Generate() {
    std::memcpy(prefix, g_installationPrefix, sizeof prefix);
    // Both words zero means not yet seeded, so SetCounter(0, 0) also makes the next identifier
    // re-seed. After SetCounter(5, 0) the next identifier has low word 6.
    if (g_counterLow == 0xFFFFFFFFu || (g_counterLow == 0 && g_counterHigh == 0))
        SeedCounter();
    else
        ++g_counterLow; // no carry: the all-ones low word re-seeds instead
    counterLow = g_counterLow;
    counterHigh = g_counterHigh;
}

void CUniqueID::Clear() {
    std::memset(prefix, 0, sizeof prefix);
    counterLow = 0;
    counterHigh = 0;
}

bool CUniqueID::IsEqual(const CUniqueID& a, const CUniqueID& b) {
    return std::memcmp(a.prefix, b.prefix, sizeof a.prefix) == 0 && a.counterLow == b.counterLow &&
           a.counterHigh == b.counterHigh;
}

void CUniqueID::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t(1);
        ar.Write(prefix, sizeof prefix);
        ar << counterLow << counterHigh;
        return;
    }
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    // Read into locals first: a short read throws before any member has changed.
    uint8_t stored[kPrefixSize];
    if (ar.Read(stored, sizeof stored) != sizeof stored)
        ThrowArchiveException(KTArchiveException::endOfFile);
    uint32_t low, high;
    ar >> low >> high;
    std::memcpy(prefix, stored, sizeof prefix);
    counterLow = low;
    counterHigh = high;
}

CUniqueID* CUniqueID::ReadFromArchive(KTArchive& ar) {
    return static_cast<CUniqueID*>(ar.ReadObject(KT_RUNTIME_CLASS(CUniqueID)));
}
