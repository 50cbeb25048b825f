#pragma once
// Pop-up menus answered for the user: each menu the program shows through ShowPopupMenu is recorded
// (its items, the window and the point) and answered with the next scripted id.

#include "app/Prompts.h"

#include <deque>
#include <string>
#include <vector>

namespace guitest {

class PopupMenuScript {
public:
    PopupMenuScript();
    ~PopupMenuScript();
    PopupMenuScript(const PopupMenuScript&) = delete;
    PopupMenuScript& operator=(const PopupMenuScript&) = delete;

    // The next menu ends with this id chosen (0: none).
    PopupMenuScript& Expect(int answer);

    struct Item {
        int id = 0;
        std::string label;
        bool enabled = true;
        bool checked = false;
    };
    struct Menu {
        wxWindow* window = nullptr;
        int x = 0;
        int y = 0;
        // Every item of the menu and its submenus, in order, separators left out.
        std::vector<Item> items;
    };
    const std::vector<Menu>& Shown() const { return m_shown; }

private:
    std::deque<int> m_answers;
    std::vector<Menu> m_shown;
    PopupMenuHandler m_previous;
};

} // namespace guitest
