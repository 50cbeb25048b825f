#pragma once
// CUniqueID: the identity of materials, environments and other shared scene content across copies,
// files and libraries — a per-installation prefix followed by a 64-bit counter that is seeded from the
// clock at the first identifier of a run and then counts up.

#include <cstdint>

#include "foundation/KTObject.h"

class CUniqueID : public KTObject {
    KT_DECLARE_SERIAL(CUniqueID)
public:
    static constexpr int kPrefixSize = 16;

    uint8_t prefix[kPrefixSize] = {};
    uint32_t counterLow = 0;
    uint32_t counterHigh = 0;

    // A new identifier.
    CUniqueID();
    CUniqueID(const CUniqueID& other);
    CUniqueID& operator=(const CUniqueID& other);

    // Makes this identifier a new one.
    void Generate();
    // All zero.
    void Clear();
    static bool IsEqual(const CUniqueID& a, const CUniqueID& b);
    bool operator==(const CUniqueID& other) const { return IsEqual(*this, other); }

    void Serialize(KTArchive& ar) override;
    // An object reference that must be a CUniqueID (or null).
    static CUniqueID* ReadFromArchive(KTArchive& ar);

    // The program-wide counter set to the clock: 100-nanosecond intervals since 1 January 1601 (UTC).
    static void SeedCounter();
    // Puts the program-wide counter at a value (identifiers made afterwards count on from it).
    static void SetCounter(uint32_t low, uint32_t high);
    // Set once at start-up, before the first identifier is made; all zero until then.
    static void SetInstallationPrefix(const uint8_t value[kPrefixSize]);
};

KTObject* CreateUniqueID();
