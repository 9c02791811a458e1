/* The fair floor of bench/startup: a WebKitGTK window set up the way the host sets up its own, with
 * nothing of the application's: its own web context and data directories, a secure CORS-enabled
 * custom scheme, a document-start user script with a reply handler, the host's view settings and
 * window size, software compositing when there is no GPU render node, and a tiny page with visible
 * text loaded from its scheme. Whatever the application takes beyond this window is its own page's
 * work. The window is shown at once: the time it takes to appear is the host's as well. */
#include <dirent.h>
#include <stdlib.h>
#include <string.h>

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

static const char kScheme[] = "floor-app";
static const char kPage[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Floor</title></head>"
    "<body style=\"font: 16px sans-serif; margin: 24px\"><p>Sign in</p></body></html>";
/* The user script is as small as the host's is large: the page does nothing but render. */
static const char kUserScript[] =
    "window.floorCall = (message) => window.webkit.messageHandlers.floor.postMessage(message);";

/* Every path answers the page; the path is read as the host reads it, to find the file. */
static void serve(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  (void)webkit_uri_scheme_request_get_path(request);
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, (gssize)strlen(kPage), NULL);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, (gint64)strlen(kPage));
  webkit_uri_scheme_response_set_content_type(response, "text/html; charset=utf-8");
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "text/html; charset=utf-8");
  soup_message_headers_append(headers, "Content-Security-Policy", "default-src 'self'; style-src 'self' 'unsafe-inline'");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  (void)manager;
  (void)data;
  char* text = jsc_value_to_json(message, 0);
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(message), text ? text : "null");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  g_free(text);
  return TRUE;
}

/* As the host decides: Mesa draws in software without a render node, or when told to. */
static int software_gl(void) {
  const char* forced = getenv("LIBGL_ALWAYS_SOFTWARE");
  if (forced && *forced && strcmp(forced, "0") != 0 && strcmp(forced, "false") != 0) return 1;
  DIR* dri = opendir("/dev/dri");
  int render_node = 0;
  struct dirent* entry;
  while (dri && (entry = readdir(dri)) && !render_node) render_node = strncmp(entry->d_name, "renderD", 7) == 0;
  if (dri) closedir(dri);
  return !render_node;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);

  char* data = g_build_filename(g_get_user_data_dir(), "velorn-startup-floor", "webview", NULL);
  char* cache = g_build_filename(g_get_user_cache_dir(), "velorn-startup-floor", "webview", NULL);
  WebKitWebsiteDataManager* data_manager =
      webkit_website_data_manager_new("base-data-directory", data, "base-cache-directory", cache, NULL);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  g_free(data);
  g_free(cache);
  webkit_web_context_register_uri_scheme(context, kScheme, serve, NULL, NULL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  const char* allow_list[] = {"floor-app://localhost/*", NULL};
  WebKitUserScript* script = webkit_user_script_new(kUserScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, NULL);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "floor", NULL);
  g_signal_connect(manager, "script-message-with-reply-received::floor", G_CALLBACK(on_message), NULL);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  GdkGeometry geometry = {.min_width = 1024, .min_height = 640};
  gtk_window_set_geometry_hints(GTK_WINDOW(window), NULL, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);

  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                     "user-content-manager", manager, "is-controlled-by-automation",
                                                     FALSE, NULL));
  g_object_unref(manager);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  if (software_gl()) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(view, "floor-app://localhost/index.html");
  gtk_widget_show(window);
  gtk_main();
  return 0;
}
