#pragma once
// CPreviewAnimationToolbar: the tool bar of the preview-and-export view: the preview and export buttons,
// frame navigation, the film-reel strip of the rendered frames (control 9104), the renderer logo, a
// status caption and the file-size label. Its buttons send their ids to the frame as commands, which
// the frame routes to the active view; the bar itself only forwards values.

#include "app/CAppControlBar.h"

#include <wx/font.h>

#include <cstdint>
#include <memory>

class CAnimationReel;
class CPreviewFrame;
class KTStaticBitmapButton;
class KTTransparentButton;
class wxButton;
class wxCommandEvent;
class wxPaintEvent;
class wxSizeEvent;
class wxSpinButton;
class wxSpinEvent;
class wxStaticText;

class CPreviewAnimationToolbar : public CAppControlBar {
public:
    // The reel's height until the reel gives its preferred one.
    static constexpr int kReelHeight = 64;
    static constexpr int kReelId = 9104;
    // The reel's notification of a changed frame step, sent by the bar for the spin.
    static constexpr int kStepChangedCode = 0x422;
    static constexpr int kFileSizeCommand = 1136;
    // Children.
    static constexpr int kFrameStepButtonId = 9209;
    static constexpr int kFrameStepSpinId = 929;
    static constexpr int kPreviewId = 9093;
    static constexpr int kPreviewSelectedId = 9217;
    static constexpr int kExportId = 9065;
    static constexpr int kExportFramesId = 9218;
    static constexpr int kPlayId = 9007;
    static constexpr int kStopId = 9006;
    static constexpr int kFirstFrameId = 9009;
    static constexpr int kPreviousFrameId = 9014;
    static constexpr int kNextFrameId = 9013;
    static constexpr int kLastFrameId = 9010;
    static constexpr int kMultiSelectId = 9210;
    static constexpr int kVectorLogoId = 99;
    static constexpr int kSecondLogoId = 98;
    static constexpr int kTransparentButtonIds[] = {kPlayId,     kStopId,          kFirstFrameId,
                                                    kPreviousFrameId, kNextFrameId, kLastFrameId};
    // Strings: the buttons, the two captions, the size label's units and format.
    static constexpr unsigned kPreviewTextId = 1760;
    static constexpr unsigned kPreviewSelectedTextId = 1765;
    static constexpr unsigned kFrameStepTextId = 1766;
    static constexpr unsigned kExportFramesTextId = 1770;
    static constexpr unsigned kExportTextId = 1771;
    static constexpr unsigned kStatusTextId = 1774;
    static constexpr unsigned kSecondCaptionTextId = 1776;
    static constexpr unsigned kKlvtStatusTextId = 1777;
    static constexpr unsigned kBytesFormatId = 586;
    static constexpr unsigned kKilobytesFormatId = 587;
    static constexpr unsigned kMegabytesFormatId = 588;
    static constexpr unsigned kGigabytesFormatId = 589;
    static constexpr unsigned kSizeLabelFormatId = 590;
    static constexpr unsigned kFontFaceId = 90;
    static constexpr unsigned kBoldFontHeightId = 92;
    // Bar styles added at creation.
    static constexpr long kSizeDynamic = 0x0400;
    static constexpr long kToolTips = 0x0010;
    static constexpr long kFlyBy = 0x0020;

    CPreviewAnimationToolbar();
    ~CPreviewAnimationToolbar() override;

    bool Create(wxWindow* parent, long style, int id);

    // The preview button, the frame-step button and spin, the toggle 9210 and the reel.
    void EnableFrameControls(bool enable);
    // TRUE: the second renderer's logo; FALSE: the vector renderer's.
    void ShowRendererLogo(bool second);
    // The frames of the preview view: the spin runs 1..count and shows the step; 0 disables the frame
    // controls. The reel's result.
    bool SetPreviewFrames(int count, CPreviewFrame* frames, int32_t* step, uint8_t* flags);
    // As SetPreviewFrames with the spin running 2..count, the reel reset after. The document calls it
    // with 0 when it closes.
    bool SetAnimationFrames(int count, CPreviewFrame* frames = nullptr, int32_t* step = nullptr,
                            uint8_t* flags = nullptr);
    // Sets the status caption when the state changed.
    void SetStatusCaption(bool state);
    // The size label for a byte count (empty for none).
    void ShowFileSize(int64_t bytes);
    // The label's text for a byte count.
    static wxString FileSizeText(int64_t bytes);

    int GetReelHeight() const { return m_reelHeight; }
    wxWindow* GetReel() const { return m_reel; }
    wxStaticText* GetStatusCaption() const { return m_statusCaption; }
    wxStaticText* GetSecondCaption() const { return m_secondCaption; }
    wxStaticText* GetSizeLabel() const { return m_sizeLabel; }
    wxSpinButton* GetFrameStepSpin() const { return m_frameStepSpin; }
    wxWindow* GetLogo(bool second) const;
    const wxFont& GetBoldFont() const { return m_boldFont; }
    bool IsCreated() const { return m_created; }

private:
    // The reel strip's window at the rectangle.
    void CreateReel(const wxRect& rect);
    // The reel's byte count for command 1136.
    int64_t ReelByteCount() const;
    bool SetFrames(int count, CPreviewFrame* frames, int32_t* step, uint8_t* flags, int lowest, bool reset);
    void SendToFrame(wxCommandEvent& command);

    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnFileSize(wxCommandEvent& event);

    wxButton* m_frameStepButton = nullptr;
    wxSpinButton* m_frameStepSpin = nullptr;
    wxButton* m_previewButton = nullptr;
    wxButton* m_previewSelectedButton = nullptr;
    wxButton* m_exportButton = nullptr;
    wxButton* m_exportFramesButton = nullptr;
    wxWindow* m_reel = nullptr;
    CAnimationReel* m_animationReel = nullptr;
    int m_reelHeight = kReelHeight;
    bool m_created = false;
    bool m_status = false;
    int32_t* m_step = nullptr;
    std::unique_ptr<KTTransparentButton> m_buttons[6];
    std::unique_ptr<KTTransparentButton> m_multiSelect;
    std::unique_ptr<KTStaticBitmapButton> m_vectorLogo;
    std::unique_ptr<KTStaticBitmapButton> m_secondLogo;
    wxStaticText* m_statusCaption = nullptr;
    wxStaticText* m_secondCaption = nullptr;
    wxStaticText* m_sizeLabel = nullptr;
    wxFont m_boldFont;
    int m_width = 0;
    int m_height = 0;
};
