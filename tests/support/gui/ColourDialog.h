#pragma once
// Picking a colour in the toolkit's colour dialog as a user would, from a modal dialog script's steps.

#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <wx/dialog.h>

namespace guitest {

inline void ChooseInColourDialog(wxDialog& dialog, const GdkRGBA& colour) {
    GtkWidget* widget = dialog.GetHandle();
    if (GTK_IS_COLOR_CHOOSER(widget)) {
        gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(widget), &colour);
        return;
    }
    // The full form is the older selection dialog, whose interface the toolkit marks as deprecated.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    ASSERT_TRUE(GTK_IS_COLOR_SELECTION_DIALOG(widget));
    GtkWidget* selection = gtk_color_selection_dialog_get_color_selection(GTK_COLOR_SELECTION_DIALOG(widget));
    gtk_color_selection_set_current_rgba(GTK_COLOR_SELECTION(selection), &colour);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

} // namespace guitest
