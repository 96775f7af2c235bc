/* window_timing TITLE CMD [ARGS...]
 * Forks and execs CMD, then prints one JSON line with the milliseconds from the
 * fork to: the first top-level window named TITLE (titled_ms), that window being
 * viewable (viewable_ms), and the first time its pixels are not all one colour
 * (painted_ms: what a person sees; sampled on a 16x16 grid every 10 ms). The
 * child is left running; its pid is in the line. -1 means "not within 30 s".
 * The child's output goes to the file named by WINDOW_TIMING_CHILD_LOG, else
 * nowhere.
 * Build: cc -O2 -o window_timing window_timing.c -lX11 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static int ignore_errors(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

/* Whether the window's pixels differ anywhere on a 16x16 grid. */
static int has_content(Display* d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.width < 2 || a.height < 2) return 0;
  XImage* im = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!im) return 0;
  unsigned long first = XGetPixel(im, 0, 0);
  int differs = 0;
  for (int y = 0; y < 16 && !differs; y++)
    for (int x = 0; x < 16 && !differs; x++)
      if (XGetPixel(im, x * (a.width - 1) / 15, y * (a.height - 1) / 15) != first) differs = 1;
  XDestroyImage(im);
  return differs;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s TITLE CMD [ARGS...]\n", argv[0]);
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "cannot open display\n");
    return 1;
  }
  XSetErrorHandler(ignore_errors);
  Window root = DefaultRootWindow(d), win = 0;
  const double t0 = now_ms();
  double titled = -1, viewable = -1, painted = -1;
  pid_t pid = fork();
  if (pid == 0) {
    const char* log = getenv("WINDOW_TIMING_CHILD_LOG");
    int fd = open(log ? log : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  while (viewable < 0 && now_ms() - t0 < 30000) {
    Window r, p, *children = NULL;
    unsigned n = 0;
    if (XQueryTree(d, root, &r, &p, &children, &n)) {
      for (unsigned i = 0; i < n && viewable < 0; i++) {
        Atom type;
        int format;
        unsigned long count, left;
        unsigned char* name = NULL;
        /* Any text type: toolkits differ in how they set WM_NAME. */
        if (XGetWindowProperty(d, children[i], XA_WM_NAME, 0, 256, False, AnyPropertyType, &type, &format, &count,
                               &left, &name) == Success &&
            name) {
          if (format == 8 && !strcmp((char*)name, argv[1])) {
            if (titled < 0) titled = now_ms() - t0;
            XWindowAttributes a;
            if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) {
              viewable = now_ms() - t0;
              win = children[i];
            }
          }
          XFree(name);
        }
      }
      if (children) XFree(children);
    }
    if (viewable < 0) usleep(2000);
  }
  while (win && painted < 0 && now_ms() - t0 < 30000) {
    if (has_content(d, win))
      painted = now_ms() - t0;
    else
      usleep(10000);
  }
  printf("{\"pid\":%d,\"titled_ms\":%.1f,\"viewable_ms\":%.1f,\"painted_ms\":%.1f,\"window\":%lu}\n", (int)pid, titled,
         viewable, painted, (unsigned long)win);
  fflush(stdout);
  return 0;
}
