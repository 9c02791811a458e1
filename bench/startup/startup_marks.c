/* Preloaded into a program by startup_probe (LD_PRELOAD) to mark where its start-up goes, without
 * any change to the program: it stands in front of a few GTK and WebKitGTK entry points, passes each
 * call on, and appends "<CLOCK_MONOTONIC ms> <mark> [detail]" to the file named by
 * VELORN_STARTUP_MARKS. The program's web processes inherit it and mark their own start. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static double monotonic_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void mark_at(double at_ms, const char* what, const char* detail) {
  const char* file = getenv("VELORN_STARTUP_MARKS");
  if (!file) return;
  char line[512];
  int n = snprintf(line, sizeof line, "%.3f %s %s\n", at_ms, what, detail ? detail : "");
  if (n <= 0) return;
  if (n >= (int)sizeof line) n = sizeof line - 1;
  /* One write per line on a file opened for appending: the lines of several processes never mix. */
  int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t written = write(fd, line, (size_t)n);
  (void)written;
  close(fd);
}

static void mark(const char* what, const char* detail) { mark_at(monotonic_ms(), what, detail); }

/* Runs once the program and its libraries are loaded, just before its main(). */
__attribute__((constructor)) static void at_load(void) {
  char name[64] = "";
  FILE* comm = fopen("/proc/self/comm", "r");
  if (comm) {
    if (fgets(name, sizeof name, comm)) name[strcspn(name, "\n")] = '\0';
    fclose(comm);
  }
  mark(strstr(name, "WebKitWebProces") ? "web-process" : strstr(name, "WebKit") ? "helper-process" : "main", name);
}

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

gboolean gtk_init_check(int* argc, char*** argv) {
  gboolean ok = REAL(gtk_init_check)(argc, argv);
  mark("gtk", NULL);
  return ok;
}

void gtk_init(int* argc, char*** argv) {
  REAL(gtk_init)(argc, argv);
  mark("gtk", NULL);
}

WebKitWebContext* webkit_web_context_new_with_website_data_manager(WebKitWebsiteDataManager* manager) {
  WebKitWebContext* context = REAL(webkit_web_context_new_with_website_data_manager)(manager);
  mark("web-context", NULL);
  return context;
}

GtkWidget* webkit_web_view_new(void) {
  GtkWidget* view = REAL(webkit_web_view_new)();
  mark("web-view", NULL);
  return view;
}

/* The program asks its new view for its settings before anything else is done with it. */
WebKitSettings* webkit_web_view_get_settings(WebKitWebView* view) {
  static int seen;
  if (!seen++) mark("web-view", NULL);
  return REAL(webkit_web_view_get_settings)(view);
}

/* Marks the page sends of itself, from a script this library adds to the page: the time it was made
 * ("<mark> <ms since the epoch>"), mapped onto the monotonic clock of the other marks. */
static void on_page_mark(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer data) {
  (void)manager;
  (void)data;
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  char what[64];
  double at_epoch_ms;
  if (text && sscanf(text, "%63s %lf", what, &at_epoch_ms) == 2) {
    struct timespec real;
    clock_gettime(CLOCK_REALTIME, &real);
    const double epoch_minus_monotonic = real.tv_sec * 1e3 + real.tv_nsec / 1e6 - monotonic_ms();
    mark_at(at_epoch_ms - epoch_minus_monotonic, what, "page");
  }
  g_free(text);
}

/* Notes, from the page's own clock, when its scripts have been evaluated (DOMContentLoaded, which
 * waits for module scripts), when the application's root first holds an element (React's first
 * commit), when the first frame with content is painted, and when the first screen can be used: the
 * sign-in screen's first input enabled and holding the focus, so that typing goes into it, or the
 * workbench's tree holding its rows ("usable", at the start of the frame that first draws it; the
 * probe's next "frame" is when it reaches the display). Posted to this library's own handler. */
static const char kPageMarksScript[] =
    "(() => {"
    "  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velornStartupMarks;"
    "  if (!handler) return;"
    "  const send = (what, at) => handler.postMessage(what + ' ' + (performance.timeOrigin + at));"
    "  document.addEventListener('DOMContentLoaded', () => {"
    "    send('evaluated', performance.now());"
    "    const root = document.getElementById('root');"
    "    if (!root) return;"
    "    const committed = () => root.firstElementChild && (send('first-commit', performance.now()), true);"
    "    if (committed()) return;"
    "    const observer = new MutationObserver(() => committed() && observer.disconnect());"
    "    observer.observe(root, { childList: true });"
    "  });"
    "  const usable = () => {"
    "    const input = document.querySelector('[data-testid=\"signin-email\"]');"
    "    if (input && !input.disabled && !input.readOnly && document.activeElement === input) return true;"
    "    return !!document.querySelector('[role=\"tree\"] [role=\"treeitem\"]');"
    "  };"
    "  let seen = false;"
    "  const check = () => {"
    "    if (seen || !usable()) return;"
    "    seen = true;"
    "    watch.disconnect();"
    "    requestAnimationFrame(() => send('usable', performance.now()));"
    "  };"
    "  const watch = new MutationObserver(check);"
    "  watch.observe(document, { childList: true, subtree: true, attributes: true });"
    "  document.addEventListener('focusin', check, true);"
    "  new PerformanceObserver((list) => {"
    "    for (const entry of list.getEntries()) if (entry.name === 'first-contentful-paint') send('first-paint', entry.startTime);"
    "  }).observe({ type: 'paint', buffered: true });"
    "})();";

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  mark("load", uri);
  static int added;
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  if (!added++ && manager) {
    WebKitUserScript* script = webkit_user_script_new(kPageMarksScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    g_signal_connect(manager, "script-message-received::velornStartupMarks", G_CALLBACK(on_page_mark), NULL);
    webkit_user_content_manager_register_script_message_handler(manager, "velornStartupMarks");
  }
  REAL(webkit_web_view_load_uri)(view, uri);
}

const gchar* webkit_uri_scheme_request_get_path(WebKitURISchemeRequest* request) {
  const gchar* path = REAL(webkit_uri_scheme_request_get_path)(request);
  mark("request", path);
  return path;
}

void webkit_uri_scheme_request_finish_with_response(WebKitURISchemeRequest* request, WebKitURISchemeResponse* response) {
  const gchar* path = REAL(webkit_uri_scheme_request_get_path)(request);
  char detail[256];
  snprintf(detail, sizeof detail, "%s", path ? path : "");
  REAL(webkit_uri_scheme_request_finish_with_response)(request, response);
  mark("delivered", detail);
}

/* The program reads every message of its page as JSON text: the first is the page's first command. */
char* jsc_value_to_json(JSCValue* value, guint indent) {
  static int seen;
  if (!seen++) mark("first-command", NULL);
  return REAL(jsc_value_to_json)(value, indent);
}

static void mark_window_shown(GtkWidget* widget) {
  if (GTK_IS_WINDOW(widget) && gtk_widget_is_toplevel(widget)) mark("show", NULL);
}

void gtk_widget_show(GtkWidget* widget) {
  mark_window_shown(widget);
  REAL(gtk_widget_show)(widget);
}

void gtk_widget_show_all(GtkWidget* widget) {
  mark_window_shown(widget);
  REAL(gtk_widget_show_all)(widget);
}

void gtk_window_present(GtkWindow* window) {
  mark_window_shown(GTK_WIDGET(window));
  REAL(gtk_window_present)(window);
}
