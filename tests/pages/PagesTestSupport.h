#pragma once
// What the control tests share: a resource module of images made in memory, a frame with a plain
// panel, a record of notifications, and pixel comparisons.

#include "foundation/KTString.h"
#include "platform/ResourceModule.h"
#include "tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/wfstream.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace pagestest {

// PNG bytes of an image (with its alpha channel when it has one).
inline std::vector<unsigned char> PngBytes(const wxImage& image) {
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    wxMemoryOutputStream stream;
    image.SaveFile(stream, wxBITMAP_TYPE_PNG);
    std::vector<unsigned char> bytes(stream.GetSize());
    stream.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// Resources registered for the tests of this process: add before the first lookup of the name.
class TestResources {
public:
    static TestResources& Get() {
        static TestResources resources;
        return resources;
    }
    void Add(const std::string& type, const std::string& name, std::vector<unsigned char> bytes) {
        m_data.push_back({type, name, std::move(bytes)});
        m_named.clear();
        for (const Entry& entry : m_data)
            m_named.push_back(
                {entry.type.c_str(), entry.name.c_str(), entry.bytes.data(), entry.bytes.size()});
        if (m_module != nullptr)
            RemoveResourceModule(m_module.get());
        m_module = std::make_unique<platform::ResourceModule>(
            "pages-test-images", std::span<const platform::ResourceString>{},
            std::span<const platform::NamedResource>(m_named));
        AddResourceModule(m_module.get());
    }

private:
    struct Entry {
        std::string type, name;
        std::vector<unsigned char> bytes;
    };
    std::deque<Entry> m_data;
    std::vector<platform::NamedResource> m_named;
    std::unique_ptr<platform::ResourceModule> m_module;
};

// A shown frame with a plain panel filling it.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "Controls", wxPoint(60, 60), wxSize(500, 360));
        m_panel = new wxPanel(m_frame, wxID_ANY);
        m_frame->Show();
        guitest::WaitUntilShown(m_frame);
        m_panel->SetSize(m_frame->GetClientSize());
        guitest::PumpUntilIdle();
    }
    void TearDown() override {
        if (m_frame != nullptr)
            m_frame->Destroy();
        guitest::PumpUntilIdle();
    }
    // Moves the pointer away and lets the double-click time pass, so the next press is a single one.
    void RestPointer() {
        guitest::MoveMouse(m_panel, wxPoint(m_panel->GetClientSize().x - 3, m_panel->GetClientSize().y - 3));
        guitest::PumpFor(std::chrono::milliseconds(600));
    }

    wxFrame* m_frame = nullptr;
    wxPanel* m_panel = nullptr;
};

struct Rgb {
    int r = 0, g = 0, b = 0;
};

inline Rgb PixelAt(const wxImage& image, int x, int y) {
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

inline bool Near(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

inline std::string Describe(const Rgb& c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

} // namespace pagestest
