#include "framework/web_view_window.h"

#include <gtest/gtest.h>

namespace velorn::framework {
namespace {

// The page lays itself out while its window is still hidden (the window is shown once the first
// screen is in the document). A view that has no size then lays the page out for nothing, and again
// once the window appears.
TEST(WebViewWindow, AHiddenWindowHoldsAViewOfItsConfiguredSizeBeforeItIsShown) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display: run under scripts/with-session.sh";
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  WindowConfig config;
  config.label = "main";
  config.width = 1280;
  config.height = 800;
  config.visible = false;
  {
    WebViewWindow window(config, WindowIcon{}, context, manager, false, true);
    GtkWidget* view = GTK_WIDGET(window.web_view());
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window.gtk_window())));
    EXPECT_FALSE(gtk_widget_get_mapped(view));
    EXPECT_TRUE(gtk_widget_get_realized(view));
    EXPECT_EQ(gtk_widget_get_allocated_width(view), 1280);
    EXPECT_EQ(gtk_widget_get_allocated_height(view), 800);
  }
  g_object_unref(manager);
  g_object_unref(context);
}

}  // namespace
}  // namespace velorn::framework
