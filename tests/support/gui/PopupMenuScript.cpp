/*
 * Stands in for the user at pop-up menus: while a script lives, the handler its constructor
 * installs flattens each menu, records it and returns the next queued id, failing the test when
 * the queue is empty. The destructor fails the test for ids left over and puts back the handler it
 * found, so nested scripts must end in reverse order.
 */
#include "tests/support/gui/PopupMenuScript.h"

#include <gtest/gtest.h>
#include <wx/menu.h>

namespace guitest {

namespace {

void AddItems(const wxMenu& menu, std::vector<PopupMenuScript::Item>& items) {
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator())
            continue;
        // A submenu gives only its entries; the item that opens it is not listed.
        if (item->IsSubMenu()) {
            AddItems(*item->GetSubMenu(), items);
            continue;
        }
        items.push_back({item->GetId(), item->GetItemLabelText().utf8_string(), item->IsEnabled(),
                         item->IsCheckable() && item->IsChecked()});
    }
}

} // namespace

PopupMenuScript::PopupMenuScript() {
    m_previous = SetPopupMenuHandler([this](const PopupMenuRequest& request) {
        Menu shown{request.window, request.x, request.y, {}};
        AddItems(*request.menu, shown.items);
        m_shown.push_back(std::move(shown));
        if (m_answers.empty()) {
            ADD_FAILURE() << "unexpected pop-up menu";
            return 0;
        }
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    });
}

PopupMenuScript::~PopupMenuScript() {
    if (!m_answers.empty())
        ADD_FAILURE() << m_answers.size() << " scripted pop-up menu(s) never shown";
    SetPopupMenuHandler(std::move(m_previous));
}

PopupMenuScript& PopupMenuScript::Expect(int answer) {
    m_answers.push_back(answer);
    return *this;
}

} // namespace guitest
