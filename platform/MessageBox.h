#pragma once
// The program's message boxes go through one function. The application installs a handler that shows
// a real dialog; tests install one that records the boxes and answers them. Without a handler the
// text goes to the standard error stream and the default answer is returned.

#include <functional>
#include <string>

namespace platform {

enum MessageBoxStyle : unsigned {
    kMessageOk = 0x0,
    kMessageYesNo = 0x4,
    kMessageIconError = 0x10,
    kMessageIconWarning = 0x30,
    kMessageIconInformation = 0x40,
};
enum MessageBoxAnswer : int { kAnswerOk = 1, kAnswerYes = 6, kAnswerNo = 7 };

using MessageBoxHandler = std::function<int(const std::string& text, const std::string& caption, unsigned style)>;

// Returns the handler that was installed before (empty for none).
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
int ShowMessageBox(const std::string& text, const std::string& caption, unsigned style);

} // namespace platform
