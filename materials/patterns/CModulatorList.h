#pragma once
// CModulatorList: the ordered modulators of a pattern, owned by the list. It remembers one noise
// modulator (whose turbulence the turbulence-driven patterns read) and one transform modulator (into
// which placement changes are composed).
//
// Threads: Apply only reads the list and its modulators; editing must not overlap an evaluation.

#include "foundation/KTObList.h"
#include "materials/patterns/CModulator.h"

class CTransformModulator;

class CModulatorList : public KTObList {
    KT_DECLARE_SERIAL(CModulatorList)
    CModulatorList() : KTObList(10) {}
    // Clones of other's modulators, with the remembered ones mapped onto the clones.
    CModulatorList(const CModulatorList& other);
    CModulatorList& operator=(const CModulatorList& other);
    ~CModulatorList() override;

    // Appends at the tail; remembered when no noise modulator is remembered yet.
    KTPosition AddNoiseModulator(CNoiseModulator* modulator);
    // Inserts at the head; remembered when no transform modulator is remembered yet.
    KTPosition AddTransformModulator(CTransformModulator* modulator);
    // Appends any modulator at the tail.
    KTPosition AddModulator(CModulator* modulator) { return AddTail(modulator); }

    CNoiseModulator* GetNoiseModulator() const {
        return m_noiseNode ? static_cast<CNoiseModulator*>(GetAt(m_noiseNode)) : nullptr;
    }
    CTransformModulator* GetTransformModulator() const;

    // Unlinks the modulator (not deleted); false when it is not listed. A removed remembered noise
    // modulator is replaced by the next noise modulator after it, if any.
    bool RemoveModulator(CModulator* modulator);
    // RemoveModulator, then deletes it; false and nothing deleted when it is not listed.
    bool DeleteModulator(CModulator* modulator);
    int IndexOf(const CModulator* modulator) const;
    // Deletes every modulator and forgets the remembered ones.
    void DeleteAll();
    void CopyFrom(const CModulatorList& other);

    CModulator* ModulatorAt(KTPosition pos) const { return static_cast<CModulator*>(GetAt(pos)); }

    // out = in run through every modulator from head to tail, then each coordinate bounded to
    // -1e17..1e17 (a not-a-number coordinate passes). out may be in. Allocates nothing.
    CVector& Apply(CVector& out, const CVector& in) const;
    CSVector& ApplyF(CSVector& out, const CSVector& in) const;

    // Version 1, the list (count, then each modulator with its class), the index of the remembered noise
    // modulator and of the transform modulator (-1 for none). Loading accepts only modulators, each a
    // new object of this record; an index beyond the list, or naming a modulator of another kind,
    // leaves that one unremembered.
    void Serialize(KTArchive& ar) override;

private:
    KTPosition m_noiseNode = nullptr;
    KTPosition m_transformNode = nullptr;
};
