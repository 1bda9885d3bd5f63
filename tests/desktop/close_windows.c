// Closes every top-level window of a process as its user would, with the
// WM_DELETE_WINDOW message that a window manager sends when its close button is
// pressed: an ordinary quit of the app for the full-app tests, which run on a
// virtual display without a window manager.
//
//   close-windows PID      prints how many windows were asked to close; status 1 when none
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

static int owned_by(Display* display, Window window, Atom pid_atom, unsigned long pid) {
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = NULL;
  int owned = XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                                 &data) == Success &&
              data && format == 32 && count == 1 && *(unsigned long*)data == pid;
  if (data) XFree(data);
  return owned;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: close-windows PID\n");
    return 2;
  }
  unsigned long pid = strtoul(argv[1], NULL, 10);
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "close-windows: cannot open the display\n");
    return 1;
  }
  Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
  Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  Window root = DefaultRootWindow(display), parent = 0, *children = NULL;
  unsigned int n = 0;
  int asked = 0;
  if (pid_atom != None && XQueryTree(display, root, &root, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n; ++i) {
      if (!owned_by(display, children[i], pid_atom, pid)) continue;
      XEvent event = {0};
      event.xclient.type = ClientMessage;
      event.xclient.window = children[i];
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = (long)delete_window;
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(display, children[i], False, NoEventMask, &event);
      ++asked;
    }
    if (children) XFree(children);
  }
  XSync(display, False);
  XCloseDisplay(display);
  printf("%d\n", asked);
  return asked ? 0 : 1;
}
