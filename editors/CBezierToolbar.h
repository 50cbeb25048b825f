#pragma once
// CBezierToolbar: the extrusion editor's tool bar: save, the edit modes, the transform box, the tangent
// modes, close path, the six shapes with the polygon's sides box, the background image, undo and redo.

#include <memory>

#include "editors/CBezierBarBase.h"

class KTComboBox;

class CBezierToolbar : public CBezierBarBase {
public:
    static constexpr int kSidesBoxX = 532;
    static constexpr int kSidesBoxY = 11;
    static constexpr int kSidesBoxWidth = 80;
    static constexpr int kSidesBoxHeight = 128;

    CBezierToolbar();
    ~CBezierToolbar() override;

    bool Create(wxWindow* parent, long style, long extendedStyle, int id);

    // The polygon's sides: the box's entry + 3 (3 after creation).
    int GetNumberOfSides() const { return m_sides; }
    KTComboBox* GetSidesBox() const { return m_sidesBox.get(); }

protected:
    void PlaceItems() override;

private:
    std::unique_ptr<KTComboBox> m_sidesBox;
    int m_sides = 3;
};
