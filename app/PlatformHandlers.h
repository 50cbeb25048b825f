#pragma once
// The handlers the running program gives the platform layer's message boxes, beep and drags and the
// application's file and folder prompts: wxMessageDialog, wxBell, wxDropSource, wxFileDialog and
// wxDirDialog. Called once from the application's start-up, on the GUI thread.

void InstallPlatformHandlers();
