#pragma once
// The resource library's named resources as the shell uses them: XRC documents (menus and dialogs),
// accelerator tables and PNG images, each looked up by resource number.

#include <cstddef>
#include <vector>

#include <wx/accel.h>
#include <wx/image.h>

class wxMenuBar;

// Loads XRC resource id into wx's resource system (once); false when it is missing or not XML.
bool LoadXrcResource(int id);
// The menu bar named id in XRC resource id; null when missing.
wxMenuBar* LoadMenuBarResource(int id);
// The accelerator table of resource id: one "key command-id" per line (ids mapped by cmd::MenuId);
// lines that do not parse are
// skipped. Empty when missing.
std::vector<wxAcceleratorEntry> LoadAcceleratorResource(int id);
// The bytes of PNG resource id; false when missing.
bool FindPngResource(int id, const void*& data, size_t& size);
// PNG resource id decoded; an invalid image when missing or not decodable.
wxImage LoadPngImage(int id);
// The text of string id (empty when missing), for wx.
wxString LoadStringText(unsigned id);
