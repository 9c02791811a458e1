#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "framework/app.h"
#include "framework/context.h"

namespace velorn::framework {

// A top-level GTK window holding one web view. Created and destroyed on the main thread; its Window
// operations may be called from any thread.
class WebViewWindow : public Window {
 public:
  WebViewWindow(const WindowConfig& config, const WindowIcon& icon, WebKitWebContext* web_context,
                WebKitUserContentManager* content_manager, bool controlled_by_automation,
                bool software_gl);
  ~WebViewWindow() override;

  std::string_view label() const override { return label_; }
  Expected<bool> is_visible() override;
  Expected<bool> show() override;
  Expected<bool> set_focus() override;
  Expected<bool> unminimize() override;

  // Main thread only.
  bool alive() const { return window_ != nullptr; }
  WebKitWebView* web_view() const { return view_; }
  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  void load(const std::string& uri);
  void evaluate(const std::string& script);

 private:
  template <class F>
  Expected<bool> on_live_window(F&& operation);

  std::string label_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace velorn::framework
