/*
 * Assembles the context the program starts with, from build settings, fixed values, a drawn icon
 * and the embedded tables. generated_context does the joining, and derives the page policy from
 * the same API origin it stores, so the two agree. updates_enabled reads plugin settings of the
 * shape built here and tells whether they hold an updater key. Nothing is kept between calls.
 */
#include "lib/config.h"

#include <cairo.h>
#include <glib.h>

#include <algorithm>

#include "framework/loopback_address.h"
#include "lib/build_settings.h"
#include "lib/embedded_assets.h"
#include "lib/permissions.h"
#include "lib/updater_key.h"
#include "text/trim.h"

namespace velorn::lib {

namespace {

constexpr int kIconSize = 32;

// The default window icon, drawn rather than shipped as a file: a rounded accent square with a "V".
framework::WindowIcon window_icon() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kIconSize, kIconSize);
  cairo_t* cr = cairo_create(surface);
  const double r = 7;
  cairo_new_sub_path(cr);
  // Four quarter circles, clockwise from the top right corner. Cairo joins each arc to the end of
  // the one before with a straight line, which draws the sides.
  cairo_arc(cr, kIconSize - r, r, r, -G_PI / 2, 0);
  cairo_arc(cr, kIconSize - r, kIconSize - r, r, 0, G_PI / 2);
  cairo_arc(cr, r, kIconSize - r, r, G_PI / 2, G_PI);
  cairo_arc(cr, r, r, r, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.39, 0.40, 0.95);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 3.5);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, 9, 9);
  cairo_line_to(cr, 16, 23);
  cairo_line_to(cr, 23, 9);
  cairo_stroke(cr);
  cairo_destroy(cr);
  // Cairo requires a flush before the pixels are read directly, so that pending drawing has
  // reached memory.
  cairo_surface_flush(surface);

  framework::WindowIcon icon;
  icon.width = kIconSize;
  icon.height = kIconSize;
  icon.rgba.resize(kIconSize * kIconSize * 4);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // The stride is in bytes and may be larger than four times the width, so rows are found through
  // it.
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      // Cairo stores premultiplied native-endian ARGB; the icon wants straight RGBA.
      const auto* px = reinterpret_cast<const uint32_t*>(data + y * stride) + x;
      const uint32_t a = (*px >> 24) & 0xff;
      // Undoes the multiplication by alpha, rounding to nearest: a stored 64 at alpha 128 gives
      // (64 * 255 + 64) / 128 = 128. Alpha 0 is handled apart to avoid dividing by zero.
      auto unpremultiply = [a](uint32_t c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
      unsigned char* out = &icon.rgba[(y * kIconSize + x) * 4];
      out[0] = static_cast<unsigned char>(unpremultiply((*px >> 16) & 0xff));
      out[1] = static_cast<unsigned char>(unpremultiply((*px >> 8) & 0xff));
      out[2] = static_cast<unsigned char>(unpremultiply(*px & 0xff));
      out[3] = static_cast<unsigned char>(a);
    }
  }
  // `data` points into the surface, so this must wait until the copying is done.
  cairo_surface_destroy(surface);
  return icon;
}

framework::WindowConfig main_window() {
  framework::WindowConfig window;
  window.label = kMainWindowLabel;
  window.url = "index.html";
  window.title = "Velorn";
  window.width = 1280;
  window.height = 800;
  window.min_width = 1024;
  window.min_height = 640;
  window.center = true;
  // The window is created hidden and stays off the screen until something shows it.
  window.visible = false;
  window.resizable = true;
  window.decorations = true;
  window.drag_drop = true;
  return window;
}

}  // namespace

// The origin is put into connect-src as it stands, so it must hold no space or semicolon: a space
// would begin another source and a semicolon another directive.
std::string content_security_policy(const std::string& api_origin) {
  // The local server's development origins are for builds that talk to this computer only; a build for
  // a real server may reach that server and nothing else.
  const std::string development = framework::names_loopback_address(api_origin) ? " http://127.0.0.1:4000 http://localhost:4000" : "";
  // Kinds of content without a directive of their own fall back to default-src. 'wasm-unsafe-eval'
  // allows WebAssembly to be compiled without allowing JavaScript eval.
  return "default-src 'self'; "
         "script-src 'self' 'wasm-unsafe-eval'; "
         "connect-src 'self' " + api_origin + development + " ipc: http://ipc.localhost; "
         "style-src 'self' 'unsafe-inline'; "
         "font-src 'self'; "
         "img-src 'self' data: blob:";
}

// Presence and type are checked at each level before going deeper, so missing or oddly shaped
// settings give false.
bool updates_enabled(const Json& plugin_settings) {
  if (!plugin_settings.is_object()) return false;
  auto updater = plugin_settings.find("updater");
  if (updater == plugin_settings.end() || !updater->is_object()) return false;
  auto pubkey = updater->find("pubkey");
  if (pubkey == updater->end() || !pubkey->is_string()) return false;
  // Blank means Unicode white space only, not just ASCII spaces.
  const auto& key = pubkey->get_ref<const std::string&>();
  return !text::trim_unicode_whitespace(key).empty();
}

framework::Context generated_context() {
  framework::Context context;
  context.product_name = "Velorn";
  context.version = build_settings::kVersion;
  context.identifier = build_settings::kAppIdentifier;
  context.description = "Velorn desktop app";
  context.package_name = "velorn";
  context.api_origin = build_settings::kApiOrigin;
  context.scheme = "velorn-app";
  context.scheme_host = "localhost";
  // Uses the origin assigned above, so it has to come after that assignment.
  context.content_security_policy = content_security_policy(context.api_origin);
  // Nested braces that start with a string become object members here. Real lists are therefore
  // written with Json::array.
  context.plugins = Json{
      {"deep-link", {{"desktop", {{"schemes", Json::array({"velorn"})}}}}},
      {"updater",
       {{"endpoints", Json::array({build_settings::kUpdaterEndpoint})},
        {"pubkey", build_settings::kUpdaterPubkey},
        {"windows", {{"installMode", "passive"}}}}},
  };
  context.windows = {main_window()};
  context.icon = window_icon();
  context.acl = permission_table();
  context.assets = framework::AssetTable(embedded_assets());
  return context;
}

}  // namespace velorn::lib
