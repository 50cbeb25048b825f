#pragma once
// CScanLine: one raster row of the scene model's renderer, an integer and a CColor per pixel.

#include "foundation/KTObject.h"
#include "movie/CColor.h"

#include <cstdint>

class CScanLine : public KTObject {
public:
    // width values (not initialised) and width default colours.
    explicit CScanLine(uint32_t width);
    CScanLine(const CScanLine&) = delete;
    ~CScanLine() override;

    // Copies values and colours for the smaller of the two widths.
    CScanLine& operator=(const CScanLine& other);
    // Every value 0; the colours are untouched.
    void Clear();

    uint32_t GetWidth() const { return m_width; }
    int32_t* GetValues() { return m_values; }
    const int32_t* GetValues() const { return m_values; }
    CColor* GetColors() { return m_colors; }
    const CColor* GetColors() const { return m_colors; }

private:
    int32_t* m_values = nullptr;
    CColor* m_colors = nullptr;
    uint32_t m_width = 0;
};
