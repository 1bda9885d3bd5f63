#!/usr/bin/env python3
"""Start-up and memory of the app against the same built front end in a
browser's app mode (one window, a profile of its own, served over local HTTP).

For each run, on a fresh virtual display of its own, with no back end running
for either: the time from exec to the first paint of the page (the screen first
shows a few distinct colours where a blank window shows one or two), the time
to the first screen complete (the screen from then on as it stays), and the
peak of the summed resident memory of the whole process tree, sampled every few
milliseconds from exec until SETTLE seconds after the first paint. Prints every
run and the medians; the two programs take turns.

    bench/appmode/compare.py --app build/quillory --dist frontend/dist [--runs 7]
"""
import argparse
import ctypes
import ctypes.util
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 1280, 1024


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """Reads the root window of a display through Xlib."""

    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {display}")
        self.root = self.x.XDefaultRootWindow(self.dpy)

    def grid(self):
        """Pixel values over a sparse grid of the screen."""
        img = self.x.XGetImage(self.dpy, self.root, 0, 0, WIDTH, HEIGHT, 0xFFFFFFFF, 2)  # ZPixmap
        if not img:
            return []
        im = img.contents
        raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
        self.x.XDestroyImage(img)
        return memoryview(raw).cast("I")[::7].tolist()

    def close(self):
        self.x.XCloseDisplay(self.dpy)


def tree_rss_kb(root_pid):
    """Summed VmRSS of a process and all its descendants (kB)."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    total, todo = 0, [root_pid]
    while todo:
        pid = todo.pop()
        todo.extend(children.get(pid, []))
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
                        break
        except OSError:
            pass
    return total


def start_display():
    """A virtual display with a black root and no window manager; gives (process, name)."""
    read, write = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{WIDTH}x{HEIGHT}x24", "-br",
                             "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read)
    return proc, f":{number.decode().strip()}"


def end_group(proc, timeout=10):
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
            proc.wait(timeout=timeout)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait()


def measure(argv, env, settle, limit, min_colours, shot=None):
    """Runs argv on a fresh display; gives (ms to first paint, ms to the first screen complete, peak tree RSS in MB).

    First paint: the screen first shows at least `min_colours` distinct colours (a blank window shows one or
    two). First screen complete: from then on the screen stays within 1% of the pixels it shows `settle`
    seconds after the first paint (a blinking caret changes fewer)."""
    xvfb, display = start_display()
    screen = None
    proc = None
    try:
        screen = Screen(display)
        blank = len(set(screen.grid()))
        run_env = dict(env, DISPLAY=display)
        start = time.monotonic()
        proc = subprocess.Popen(argv, env=run_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        painted = None
        peak = 0
        frames = []
        while True:
            now = time.monotonic()
            peak = max(peak, tree_rss_kb(proc.pid))
            frame = screen.grid()
            frames.append((now - start, frame))
            if painted is None and len(set(frame)) >= max(min_colours, blank + 1):
                painted = now - start
                if shot:  # what counted as the first paint, to check by eye
                    subprocess.run(["import", "-display", display, "-window", "root", shot], check=False)
            if painted is not None and now - start >= painted + settle:
                break
            if now - start > limit:
                raise RuntimeError(f"{argv[0]}: nothing painted within {limit} s")
            if proc.poll() is not None:
                raise RuntimeError(f"{argv[0]} ended with status {proc.returncode}")
            time.sleep(0.005)
        final = frames[-1][1]
        complete = frames[-1][0]
        for at, frame in reversed(frames):
            if sum(a != b for a, b in zip(frame, final)) > len(final) // 100:
                break
            complete = at
        return painted * 1000.0, complete * 1000.0, peak / 1024.0
    finally:
        if proc is not None:
            end_group(proc)
        if screen is not None:
            screen.close()
        end_group(xvfb)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--app", required=True, help="the app's executable")
    ap.add_argument("--dist", required=True, help="the built front end the app embeds")
    ap.add_argument("--browser", default=shutil.which("chromium") or "chromium")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--settle", type=float, default=3.0, help="seconds of memory sampling after the first paint")
    ap.add_argument("--limit", type=float, default=60.0, help="seconds to wait for a first paint")
    ap.add_argument("--min-colours", type=int, default=8)
    ap.add_argument("--shots", help="folder for a screenshot of each first paint")
    args = ap.parse_args()

    scratch = tempfile.mkdtemp(prefix="appmode-bench-")
    server = subprocess.Popen([sys.executable, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                               "--directory", args.dist], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              text=True, start_new_session=True)
    try:
        line = server.stdout.readline()  # "Serving HTTP on 127.0.0.1 port N (http://127.0.0.1:N/) ..."
        port = int(line.split(" port ")[1].split()[0])
        url = f"http://127.0.0.1:{port}/"
        results = {"app": [], "browser": []}
        for i in range(args.runs):
            data = os.path.join(scratch, f"app-{i}")
            os.makedirs(data)
            app_env = dict(os.environ, XDG_DATA_HOME=data, XDG_CACHE_HOME=data, XDG_CONFIG_HOME=data)
            shot = (lambda who: os.path.join(args.shots, f"{who}-{i + 1}.png") if args.shots else None)
            results["app"].append(measure([os.path.abspath(args.app)], app_env, args.settle, args.limit,
                                          args.min_colours, shot("app")))
            profile = os.path.join(scratch, f"profile-{i}")
            # One window the size of the window `main`.
            browser = [args.browser, f"--app={url}", f"--user-data-dir={profile}", "--no-first-run",
                       "--no-default-browser-check", "--password-store=basic", "--window-size=480,860"]
            if os.geteuid() == 0:
                # As root the browser starts only without its sandbox; --test-type keeps the warning bar
                # about that flag off the window, where it would count as page content.
                browser += ["--no-sandbox", "--test-type"]
            results["browser"].append(measure(browser, dict(os.environ, HOME=scratch), args.settle, args.limit,
                                              args.min_colours, shot("browser")))
            a, b = results["app"][-1], results["browser"][-1]
            print(f"run {i + 1}: app {a[0]:.0f} / {a[1]:.0f} ms, {a[2]:.0f} MB; "
                  f"browser {b[0]:.0f} / {b[1]:.0f} ms, {b[2]:.0f} MB", flush=True)
        med = {who: [statistics.median(r[k] for r in rs) for k in range(3)] for who, rs in results.items()}
        a, b = med["app"], med["browser"]
        print(f"median of {args.runs} runs         app       browser app mode   ratio")
        for k, name in enumerate(["first paint (ms)", "first screen complete (ms)", "peak tree RSS (MB)"]):
            print(f"{name:<27} {a[k]:>8.0f}  {b[k]:>8.0f}           {a[k] / b[k]:.2f}")
    finally:
        end_group(server)
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
