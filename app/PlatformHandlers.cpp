/*
 * Shows the actual dialogs, menus and drags behind the handler hooks of the platform layer and the
 * prompt functions. InstallPlatformHandlers registers the functions here; each then turns a
 * request's flags and UTF-8 texts into wxWidgets styles and strings, runs the modal step and maps
 * the result back to the caller's own codes. Nothing is kept between calls. File dialogs also
 * reach through to the GTK chooser behind the wx dialog, whose signal handler uses the request
 * while the dialog runs.
 */
#include "app/PlatformHandlers.h"

#include "app/Prompts.h"
#include "pages/KTMessageBox.h"
#include "platform/MessageBox.h"

#include <wx/app.h>
#include <wx/dataobj.h>
#include <wx/dirdlg.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <string>

namespace {

// The length is passed along, so the text need not end at its first zero byte. Bytes that are not
// valid UTF-8 give an empty string.
wxString FromUtf8(const std::string& text) {
    return wxString::FromUTF8(text.data(), text.size());
}

std::string ToUtf8(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

// The style packs a button choice and an icon choice into separate bit fields, so each is masked
// out and mapped on its own. An unlisted button value gives a plain OK box, an unlisted icon value
// a box without an icon.
long MessageDialogStyle(unsigned style) {
    long wxStyle = 0;
    switch (style & platform::kMessageButtonMask) {
    case platform::kMessageOkCancel:
        wxStyle = wxOK | wxCANCEL;
        break;
    case platform::kMessageYesNoCancel:
        wxStyle = wxYES_NO | wxCANCEL;
        break;
    case platform::kMessageYesNo:
        wxStyle = wxYES_NO;
        break;
    default:
        wxStyle = wxOK;
        break;
    }
    switch (style & platform::kMessageIconMask) {
    case platform::kMessageIconError:
        wxStyle |= wxICON_ERROR;
        break;
    case platform::kMessageIconQuestion:
        wxStyle |= wxICON_QUESTION;
        break;
    case platform::kMessageIconWarning:
        wxStyle |= wxICON_WARNING;
        break;
    case platform::kMessageIconInformation:
        wxStyle |= wxICON_INFORMATION;
        break;
    default:
        break;
    }
    return wxStyle;
}

int ShowMessageDialog(const std::string& text, const std::string& caption, unsigned style,
                      wxWindow* parent = nullptr) {
    wxMessageDialog dialog(parent, FromUtf8(text), FromUtf8(caption), MessageDialogStyle(style));
    const unsigned buttons = style & platform::kMessageButtonMask;
    switch (dialog.ShowModal()) {
    case wxID_YES:
        return platform::kAnswerYes;
    case wxID_NO:
        return platform::kAnswerNo;
    case wxID_CANCEL:
        // A Yes/No box closed from its frame counts as No; an OK box closed so counts as OK.
        if (buttons == platform::kMessageYesNo)
            return platform::kAnswerNo;
        // wx reports a closed frame as Cancel even where the box has no such button; the caller
        // gets only an answer that its buttons offer.
        if (buttons == platform::kMessageOk)
            return platform::kAnswerOk;
        return platform::kAnswerCancel;
    default:
        return platform::kAnswerOk;
    }
}

// A box of one of the program's layouts is KTMessageBox; a layout that cannot be made shows the standard
// box of its icon instead, never ticked.
platform::MessageBoxResult ShowMessageBoxRequest(const platform::MessageBoxRequest& request) {
    // The request carries its window as an untyped pointer. The cast checks nothing, so the
    // pointer must have been made from a wxWindow*.
    auto* parent = static_cast<wxWindow*>(request.parent);
    // Template 0 means no layout: the standard dialog is shown, with the style used as it is and
    // the check box reported as unticked.
    if (request.templateId == 0)
        return {ShowMessageDialog(request.text, request.caption, request.style, parent), false};
    KTMessageBox box(parent, KTString(request.text.c_str()), KTString(request.caption.c_str()),
                     request.templateId, request.style, request.showCheckBox);
    if (!box.Create())
        return {
            ShowMessageDialog(request.text, request.caption, platform::IconCodeStyle(request.style), parent),
            false};
    const int answer = box.ShowModal();
    return {answer, box.checked};
}

unsigned RunDropSource(unsigned allowedEffects, void* dataObject, void* sourceWindow) {
    if (!dataObject)
        return platform::kDragNone;
    wxWindow* window = static_cast<wxWindow*>(sourceWindow);
    // A drop source needs a window to start from. Without a given one, the window holding the
    // mouse capture is tried, then the one under the pointer; if neither exists, no drag starts.
    if (!window)
        window = wxWindow::GetCapture();
    if (!window)
        window = wxFindWindowAtPoint(wxGetMousePosition());
    if (!window)
        return platform::kDragNone;
    // Copy and move together let the user choose, with copy as the default; move alone makes move
    // the default. Anything else, a link-only request included, runs as copy only.
    int flags = wxDrag_CopyOnly;
    if (allowedEffects & platform::kDragMove)
        flags = (allowedEffects & platform::kDragCopy) ? wxDrag_AllowMove : wxDrag_DefaultMove;
    wxDropSource source(*static_cast<wxDataObject*>(dataObject), window);
    switch (source.DoDragDrop(flags)) {
    case wxDragCopy:
        return platform::kDragCopy;
    case wxDragMove:
        return platform::kDragMove;
    case wxDragLink:
        return platform::kDragLink;
    // A cancelled or failed drag counts as no effect, so a source that deletes its data after a
    // move keeps it.
    default:
        return platform::kDragNone;
    }
}

// The chooser's filter-change hook: the request, which outlives the modal dialog.
void OnChooserFilterChanged(GObject* chooser, GParamSpec*, gpointer data) {
    const auto* request = static_cast<const FilePromptRequest*>(data);
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    // Only a save chooser has a typed name to replace; GTK's current-name calls are meant for that
    // action.
    if (gtk_file_chooser_get_action(files) != GTK_FILE_CHOOSER_ACTION_SAVE)
        return;
    int index = 0;
    if (GtkFileFilter* current = gtk_file_chooser_get_filter(files)) {
        GSList* filters = gtk_file_chooser_list_filters(files);
        // g_slist_index answers -1 for a filter that is not in the list, which becomes index 0.
        // The list itself belongs to this function and is freed; the filters in it stay the
        // chooser's.
        index = std::max(g_slist_index(filters, current), 0);
        g_slist_free(filters);
    }
    // GTK returns a newly allocated string, so it is copied and then released with g_free.
    gchar* typed = gtk_file_chooser_get_current_name(files);
    const std::string name = typed != nullptr ? typed : "";
    g_free(typed);
    // An empty result leaves the typed name alone.
    const std::string replaced = request->onFilterChange(index, name);
    if (!replaced.empty())
        gtk_file_chooser_set_current_name(files, replaced.c_str());
}

// The accept button's text and the filter-change hook, on the chooser behind the dialog.
void ApplyChooserExtras(wxFileDialog& dialog, const FilePromptRequest& request) {
    GtkWidget* widget = static_cast<GtkWidget*>(dialog.GetHandle());
    // The extras apply only when the native widget really is a GTK file chooser; with another kind
    // of widget the dialog still works, without them.
    if (widget == nullptr || !GTK_IS_FILE_CHOOSER(widget))
        return;
    if (!request.okButtonText.empty() && GTK_IS_DIALOG(widget))
        if (GtkWidget* accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(widget), GTK_RESPONSE_ACCEPT))
            gtk_button_set_label(GTK_BUTTON(accept), request.okButtonText.c_str());
    // The signal gets the request's address, not a copy, so the request must stay alive until
    // ShowFileDialog disconnects the hook.
    if (request.onFilterChange)
        g_signal_connect_after(widget, "notify::filter", G_CALLBACK(OnChooserFilterChanged),
                               const_cast<FilePromptRequest*>(&request));
}

PromptAnswer ShowFileDialog(const FilePromptRequest& request) {
    long style = request.kind == FilePromptKind::kSave ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT
                                                       : wxFD_OPEN | wxFD_FILE_MUST_EXIST;
    if (request.kind == FilePromptKind::kOpen && request.multiple)
        style |= wxFD_MULTIPLE;
    // A file name that carries its folder (a document's full path) opens in that folder.
    wxString folder = FromUtf8(request.initialFolder);
    wxString fileName = FromUtf8(request.fileName);
    // For example, "/work/a/scene.k3d" gives the folder "/work/a" and the name "scene.k3d",
    // overriding initialFolder. A bare "scene.k3d" has no path and leaves initialFolder in force.
    if (const wxFileName given(fileName); given.HasName() && !given.GetPath().empty()) {
        folder = given.GetPath();
        fileName = given.GetFullName();
    }
    wxFileDialog dialog(request.parent, FromUtf8(request.title), folder, fileName,
                        request.filter.empty() ? wxString(wxFileSelectorDefaultWildcardStr)
                                               : FromUtf8(request.filter),
                        style);
    // Index 0 is the dialog's own default, so only a later filter is set. This comes before the
    // hook is connected, so the initial choice does not call onFilterChange.
    if (request.filterIndex > 0)
        dialog.SetFilterIndex(request.filterIndex);
    ApplyChooserExtras(dialog, request);
    PromptAnswer answer;
    const int result = dialog.ShowModal();
    // Disconnected by the same function and data pointer that connected it, before the result is
    // looked at, so that cancelled prompts are covered too.
    if (GtkWidget* widget = static_cast<GtkWidget*>(dialog.GetHandle()))
        g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(OnChooserFilterChanged),
                                             const_cast<FilePromptRequest*>(&request));
    if (result != wxID_OK)
        return answer;
    wxArrayString paths;
    // GetPaths is for dialogs opened with the multiple style; the others give their single path
    // through GetPath.
    if (style & wxFD_MULTIPLE)
        dialog.GetPaths(paths);
    else
        paths.Add(dialog.GetPath());
    for (const wxString& path : paths) {
        wxFileName name(path);
        // With the default extension "k3d", a saved "scene" becomes "scene.k3d", while "scene.txt"
        // keeps its own. Opened paths are never changed.
        if (request.kind == FilePromptKind::kSave && !request.defaultExtension.empty() && !name.HasExt())
            name.SetExt(FromUtf8(request.defaultExtension));
        answer.paths.push_back(ToUtf8(name.GetFullPath()));
    }
    answer.ok = !answer.paths.empty();
    answer.filterIndex = dialog.GetFilterIndex();
    return answer;
}

PromptAnswer ShowFolderDialog(const FolderPromptRequest& request) {
    wxDirDialog dialog(request.parent, FromUtf8(request.title), FromUtf8(request.initialFolder),
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    PromptAnswer answer;
    // A cancelled dialog returns the answer as constructed: ok false and no paths.
    if (dialog.ShowModal() != wxID_OK)
        return answer;
    answer.paths.push_back(ToUtf8(dialog.GetPath()));
    answer.ok = true;
    return answer;
}

// The menu tracked at the point; the command chosen, 0 for none.
int ShowPopupMenu(const PopupMenuRequest& request) {
    if (request.window == nullptr || request.menu == nullptr)
        return 0;
    // The call blocks until the menu closes. wxID_NONE, a menu dismissed without a choice, becomes
    // the 0 that callers test for.
    const int chosen = request.window->GetPopupMenuSelectionFromUser(*request.menu, request.x, request.y);
    return chosen == wxID_NONE ? 0 : chosen;
}

} // namespace

// Each call replaces the handlers installed before; the previous ones that the prompt setters
// return are dropped.
void InstallPlatformHandlers() {
    platform::SetMessageBoxRequestHandler(ShowMessageBoxRequest);
    platform::SetBeepHandler([] { wxBell(); });
    platform::SetDragHandler(RunDropSource);
    SetFilePromptHandler(ShowFileDialog);
    SetFolderPromptHandler(ShowFolderDialog);
    SetPopupMenuHandler(ShowPopupMenu);
}
