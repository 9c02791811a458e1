/* startup_probe <program> [args...]: starts the program and prints, as "mapped_ms content_ms pss_kib
 * anonymous_kib", the time from exec until its first top-level window is mapped on the X display, the
 * time until that window first shows more than one colour (its first content, looked for each time the
 * X server reports a drawing into the window; -1 when it never does within 20 seconds, as a blank
 * page never does, or at once with STARTUP_PROBE_NO_CONTENT set), and the proportional set size and
 * the anonymous memory of the program and all its descendants (its web processes) once it has been
 * idle for a few seconds after its first content (after its map when it shows none). Anonymous memory is what the processes allocated themselves; unlike PSS it does not move
 * with what other programs on the machine share with them. Then it ends the program (by its process
 * id) and waits until every descendant is gone.
 *
 * With VELORN_STARTUP_MARKS naming a file, it also appends its own marks there ("exec", "mapped",
 * "content", and "frame" for every drawing into the window after that until it weighs the program,
 * each "<CLOCK_MONOTONIC ms> <mark>"), and with VELORN_STARTUP_MARKS_LIB naming
 * startup_marks.so it preloads that into the program alone, which adds the program's marks. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static const int kIdleSeconds = 5;
static const int kMapTimeoutMs = 20000;
static const int kContentTimeoutMs = 20000;

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void probe_mark(double at, const char* what) {
  const char* file = getenv("VELORN_STARTUP_MARKS");
  if (!file || at < 0) return;
  FILE* f = fopen(file, "a");
  if (!f) return;
  fprintf(f, "%.3f %s\n", at, what);
  fclose(f);
}

static pid_t parent_of(pid_t pid) {
  char path[64], text[1024];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  size_t n = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  text[n] = '\0';
  char* close = strrchr(text, ')');
  if (!close) return -1;
  char state;
  int parent;
  if (sscanf(close + 2, "%c %d", &state, &parent) != 2 || state == 'Z') return -1;
  return parent;
}

/* The process ids of `root` and its living descendants; answers how many (at most `cap`). */
static int process_tree(pid_t root, pid_t* out, int cap) {
  int count = 0;
  out[count++] = root;
  for (int grew = 1; grew;) {
    grew = 0;
    DIR* proc = opendir("/proc");
    struct dirent* entry;
    while (proc && (entry = readdir(proc)) && count < cap) {
      pid_t pid = atoi(entry->d_name);
      if (pid <= 0) continue;
      int known = 0, parent_known = 0;
      pid_t parent = parent_of(pid);
      for (int i = 0; i < count; ++i) {
        known |= out[i] == pid;
        parent_known |= out[i] == parent;
      }
      if (!known && parent_known) {
        out[count++] = pid;
        grew = 1;
      }
    }
    if (proc) closedir(proc);
  }
  return count;
}

/* Adds the process's PSS and anonymous memory, in KiB, to the totals. */
static void add_memory(pid_t pid, long* pss, long* anonymous_kib) {
  char path[64], line[256];
  snprintf(path, sizeof path, "/proc/%d/smaps_rollup", pid);
  FILE* f = fopen(path, "r");
  if (!f) return;
  long value;
  while (fgets(line, sizeof line, f)) {
    if (sscanf(line, "Pss: %ld kB", &value) == 1) *pss += value;
    if (sscanf(line, "Anonymous: %ld kB", &value) == 1) *anonymous_kib += value;
  }
  fclose(f);
}

/* A copy of the window's pixels, read through shared memory where the X server offers it: a whole
 * window sent over the socket takes tens of milliseconds on a busy machine, which would delay each look
 * at the window, and so the moment its content is seen, by as much. */
typedef struct {
  XImage* image;
  XShmSegmentInfo segment;
  int shared;
} WindowPixels;

static void release_pixels(Display* display, WindowPixels* pixels) {
  if (!pixels->image) return;
  if (pixels->shared) {
    XShmDetach(display, &pixels->segment);
    shmdt(pixels->segment.shmaddr);
    /* The pixels were the segment's, not the image's own. */
    pixels->image->data = NULL;
  }
  XDestroyImage(pixels->image);
  pixels->image = NULL;
  pixels->shared = 0;
}

/* Reads the window into `pixels`, made anew when the window's size changed; answers whether it could. */
static int read_pixels(Display* display, Window window, const XWindowAttributes* attributes, WindowPixels* pixels) {
  if (pixels->image && (pixels->image->width != attributes->width || pixels->image->height != attributes->height)) {
    release_pixels(display, pixels);
  }
  if (!pixels->image && XShmQueryExtension(display)) {
    XImage* image = XShmCreateImage(display, attributes->visual, attributes->depth, ZPixmap, NULL, &pixels->segment,
                                    attributes->width, attributes->height);
    int id = image ? shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * image->height, IPC_CREAT | 0600) : -1;
    char* memory = id >= 0 ? shmat(id, NULL, 0) : (char*)-1;
    /* Marked for removal at once: it goes when both sides have let go, however the probe ends. */
    if (id >= 0) shmctl(id, IPC_RMID, NULL);
    if (memory != (char*)-1) {
      pixels->segment.shmid = id;
      pixels->segment.shmaddr = image->data = memory;
      pixels->segment.readOnly = False;
      if (XShmAttach(display, &pixels->segment)) {
        XSync(display, False);
        pixels->image = image;
        pixels->shared = 1;
      } else {
        shmdt(memory);
        image->data = NULL;
      }
    }
    if (!pixels->image && image) XDestroyImage(image);
  }
  if (pixels->shared) return XShmGetImage(display, window, pixels->image, 0, 0, AllPlanes);
  release_pixels(display, pixels);
  pixels->image = XGetImage(display, window, 0, 0, attributes->width, attributes->height, AllPlanes, ZPixmap);
  return pixels->image != NULL;
}

/* Whether the window shows more than one colour. The window of a toplevel may be reparented or not yet
 * drawable; any failure counts as no content yet. */
static int has_content(Display* display, Window window, WindowPixels* pixels) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return 0;
  if (!read_pixels(display, window, &attributes, pixels)) return 0;
  XImage* image = pixels->image;
  /* Every pixel is compared: the first content may be a thin spinner. */
  unsigned long first = XGetPixel(image, 0, 0);
  int varied = 0;
  for (int y = 0; y < attributes.height && !varied; ++y) {
    if (image->bits_per_pixel == 32) {
      const unsigned int* row = (const unsigned int*)(image->data + (long)y * image->bytes_per_line);
      for (int x = 0; x < attributes.width && !varied; ++x) varied = (row[x] & 0xffffffu) != (unsigned int)(first & 0xffffffu);
    } else {
      for (int x = 0; x < attributes.width && !varied; ++x) varied = XGetPixel(image, x, y) != first;
    }
  }
  return varied;
}

static int ignore_x_error(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: startup_probe <program> [args...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "startup_probe: no X display\n");
    return 2;
  }
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  double start = now_ms();
  pid_t child = fork();
  if (child == 0) {
    const char* marks_lib = getenv("VELORN_STARTUP_MARKS_LIB");
    if (marks_lib) setenv("LD_PRELOAD", marks_lib, 1);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  double mapped = -1;
  Window shown = 0;
  while (mapped < 0 && now_ms() - start < kMapTimeoutMs) {
    struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
    if (!XPending(display)) poll(&fd, 1, 100);
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect) {
        mapped = now_ms() - start;
        shown = event.xmap.window;
      }
    }
  }
  XSetErrorHandler(ignore_x_error);
  double content = -1;
  /* The window is read again only when the X server reports that something was drawn into it: reading
   * a whole window every few milliseconds keeps the X server, and the processors the program needs,
   * busy, and delays the very frame it waits for. Without the damage extension it polls slowly. */
  int damage_event, damage_error;
  const int damage_known = XDamageQueryExtension(display, &damage_event, &damage_error);
  Damage damage = shown && damage_known ? XDamageCreate(display, shown, XDamageReportNonEmpty) : 0;
  /* A program known never to show content (the bare window's blank page) is not waited for. */
  const int wait_for_content = !getenv("STARTUP_PROBE_NO_CONTENT");
  WindowPixels pixels = {0};
  for (int drawn = 1; wait_for_content && shown && content < 0 && now_ms() - start - mapped < kContentTimeoutMs;) {
    if (drawn) {
      if (damage) XDamageSubtract(display, damage, None, None);
      if (has_content(display, shown, &pixels)) {
        content = now_ms() - start;
        break;
      }
    }
    struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
    /* A quiet spell is looked at too, so that a drawing the extension did not report is still seen. */
    drawn = !damage || (!XPending(display) && poll(&fd, 1, damage ? 100 : 20) == 0);
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      drawn |= damage && event.type == damage_event + XDamageNotify;
    }
  }
  release_pixels(display, &pixels);
  probe_mark(start, "exec");
  probe_mark(mapped < 0 ? -1 : start + mapped, "mapped");
  probe_mark(content < 0 ? -1 : start + content, "content");
  /* While the program settles, every frame drawn into its window is noted ("frame"), so that the
   * moment a screen the page reports ready reaches the display can be read off the marks. */
  const double idle_until = start + (content > mapped ? content : mapped < 0 ? 0 : mapped) + kIdleSeconds * 1000;
  const int note_frames = damage && getenv("VELORN_STARTUP_MARKS");
  static double frames[4096];
  int frame_count = 0;
  for (double at = now_ms(); at < idle_until; at = now_ms()) {
    if (!note_frames) {
      usleep((useconds_t)((idle_until - at) * 1000));
      break;
    }
    struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
    if (!XPending(display)) poll(&fd, 1, (int)(idle_until - at) + 1);
    int drawn = 0;
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      drawn |= event.type == damage_event + XDamageNotify;
    }
    if (drawn) {
      XDamageSubtract(display, damage, None, None);
      if (frame_count < (int)(sizeof frames / sizeof frames[0])) frames[frame_count++] = now_ms();
    }
  }
  for (int i = 0; i < frame_count; ++i) probe_mark(frames[i], "frame");
  if (damage) XDamageDestroy(display, damage);
  pid_t tree[256];
  int count = process_tree(child, tree, 256);
  long pss = 0, anonymous_kib = 0;
  for (int i = 0; i < count; ++i) add_memory(tree[i], &pss, &anonymous_kib);
  printf("%.1f %.1f %ld %ld\n", mapped, content, pss, anonymous_kib);
  fflush(stdout);

  kill(child, SIGTERM);
  waitpid(child, NULL, 0);
  /* The web processes leave once their parent has gone; the next run starts without them. */
  for (int i = 1; i < count; ++i) {
    for (int tries = 0; tries < 100 && parent_of(tree[i]) != -1; ++tries) usleep(50 * 1000);
  }
  XCloseDisplay(display);
  return mapped < 0 ? 1 : 0;
}
