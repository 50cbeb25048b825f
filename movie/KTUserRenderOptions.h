#pragma once
// KTUserRenderOptions: the record of an export-settings profile file: the vector export values the pages
// save and load, among them the default vector styles' settings. Stored as version 4; versions 1 to 3
// load with the later values derived.

#include "foundation/KTObject.h"

#include <cstdint>

class KTUserRenderOptions : public KTObject {
    KT_DECLARE_SERIAL(KTUserRenderOptions)
public:
    static constexpr uint32_t kVersion = 4;

    KTUserRenderOptions() = default;
    void Serialize(KTArchive& ar) override;

    uint32_t m_version = kVersion; // the version last read

    // The stored values, in their stored order (numbers 1-29 of the record).
    int32_t m_setting1 = 0;
    int32_t m_setting2 = 0;
    int32_t m_fillMode = 0;
    int32_t m_option21 = 0;
    int32_t m_option20 = 0;
    int32_t m_lineColor = 0;
    int32_t m_option22 = 0;
    int32_t m_edgeMode = 0;
    double m_lineWidth = 0.0; // points
    double m_factor = 0.0;
    double m_amount = 0.0;
    int32_t m_choice = 0;
    int32_t m_qualityPreset = 0; // version 1 files
    int32_t m_settings14to19[6] = {};
    double m_setting20 = 0.0;
    int32_t m_settings21to23[3] = {};
    int32_t m_version1Flag = 0;
    int32_t m_setting25 = 0;
    int32_t m_setting26 = 0;
    int32_t m_setting27 = 0;
    int32_t m_setting28 = 0;
    int32_t m_setting29 = 0;
};
