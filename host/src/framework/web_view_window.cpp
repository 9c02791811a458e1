#include "framework/web_view_window.h"

namespace velorn::framework {

WebViewWindow::WebViewWindow(const WindowConfig& config, const WindowIcon& icon, WebKitWebContext* web_context,
                             WebKitUserContentManager* content_manager, bool controlled_by_automation,
                             bool software_gl)
    : label_(config.label) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  if (config.min_width > 0 || config.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = config.min_width;
    geometry.min_height = config.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  if (icon.width > 0 && icon.rgba.size() == static_cast<size_t>(icon.width * icon.height * 4)) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                 icon.height, icon.width * 4, nullptr, nullptr);
    GdkPixbuf* owned = gdk_pixbuf_copy(pixbuf);
    gtk_window_set_icon(window, owned);
    g_object_unref(owned);
    g_object_unref(pixbuf);
  }

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                       content_manager, "is-controlled-by-automation",
                                       controlled_by_automation, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, controlled_by_automation);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  // Drawn by the processor, compositing through OpenGL only adds work: the page starts later and
  // holds more memory. With a GPU, WebKit's own choice stands.
  if (software_gl) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (!config.drag_drop) {
    gtk_drag_dest_unset(GTK_WIDGET(view_));
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* me = static_cast<WebViewWindow*>(self);
                     me->window_ = nullptr;
                     me->view_ = nullptr;
                   }),
                   this);
  // A press puts away the tooltip of the title under the pointer: it would cover the menu or the view
  // the press opens. WebKit shows one again when the pointer reaches another title.
  g_signal_connect(view_, "button-press-event", G_CALLBACK(+[](GtkWidget* view, GdkEvent*, gpointer) -> gboolean {
                     gtk_widget_set_has_tooltip(view, FALSE);
                     gtk_widget_trigger_tooltip_query(view);
                     return FALSE;
                   }),
                   nullptr);
  // A page (or the automation driver) asking to close its view closes the window.
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     auto* me = static_cast<WebViewWindow*>(self);
                     if (me->window_) gtk_widget_destroy(me->window_);
                   }),
                   this);
  if (config.visible) {
    gtk_widget_show(window_);
  } else {
    // A hidden window is still given its native window and its size now, so that the page lays out
    // at the size it is shown at and the view is ready to draw when the page shows the window: else
    // the first frame waits for both after the window appears.
    gtk_widget_realize(window_);
  }
}

WebViewWindow::~WebViewWindow() {
  if (window_) gtk_widget_destroy(window_);
}

template <class F>
Expected<bool> WebViewWindow::on_live_window(F&& operation) {
  auto answer = call_on_main_thread([this, &operation]() -> Expected<bool> {
    if (!window_) return Failure{"window not found"};
    return operation(GTK_WINDOW(window_));
  });
  if (!answer) return Failure{"the application is quitting"};
  return std::move(*answer);
}

Expected<bool> WebViewWindow::is_visible() {
  return on_live_window([](GtkWindow* w) { return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w))); });
}

Expected<bool> WebViewWindow::show() {
  return on_live_window([](GtkWindow* w) {
    gtk_widget_show(GTK_WIDGET(w));
    return true;
  });
}

Expected<bool> WebViewWindow::set_focus() {
  return on_live_window([](GtkWindow* w) {
    gtk_window_present(w);
    return true;
  });
}

Expected<bool> WebViewWindow::unminimize() {
  return on_live_window([](GtkWindow* w) {
    gtk_window_deiconify(w);
    return true;
  });
}

void WebViewWindow::load(const std::string& uri) {
  if (view_) webkit_web_view_load_uri(view_, uri.c_str());
}

void WebViewWindow::evaluate(const std::string& script) {
  if (view_) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace velorn::framework
