#!/usr/bin/python3
"""Drags files from another X client onto a point of the screen, as a file manager would.

Usage: drag-file.py X Y FILE...

Shows a small GTK window at the top left of the screen that offers the files as a text/uri-list of
file:// URIs, then moves the pointer with XTest (xdotool) from that window to (X, Y) and releases
the button there. Exits 0 once the drag has ended, whatever the target did with it; 1 when the drag
did not end in time. Prints one line per data request so that a caller can see what was asked for.
"""
import subprocess
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

STEPS = 24
STEP_MS = 40
TIMEOUT_MS = 15_000


def xdotool(*args: str) -> None:
    subprocess.run(["xdotool", *args], check=True)


def main() -> int:
    target_x, target_y = int(sys.argv[1]), int(sys.argv[2])
    uris = [GLib.filename_to_uri(path, None) for path in sys.argv[3:]]
    outcome = {"status": 1}

    window = Gtk.Window(title="drag source")
    window.set_decorated(False)
    window.move(0, 0)
    window.set_default_size(120, 80)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="files"))
    window.add(box)

    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    box.drag_source_add_uri_targets()

    def on_data_get(_widget, _context, data, _info, _time):
        data.set_uris(uris)
        print(f"data-get {data.get_target().name()}", flush=True)

    def on_drag_end(_widget, _context):
        outcome["status"] = 0
        GLib.timeout_add(200, Gtk.main_quit)

    box.connect("drag-data-get", on_data_get)
    box.connect("drag-end", on_drag_end)

    # Press inside the source, move past the drag threshold in small steps (GTK and the target both
    # need motion events to run the drag protocol), then release over the target.
    def start_drag() -> bool:
        xdotool("mousemove", "60", "40")
        xdotool("mousedown", "1")
        position = {"step": 0}

        def step() -> bool:
            position["step"] += 1
            n = position["step"]
            x = 60 + (target_x - 60) * n // STEPS
            y = 40 + (target_y - 40) * n // STEPS
            xdotool("mousemove", str(x), str(y))
            if n < STEPS:
                return True
            # A few motions on the spot let the target answer the last position before the release.
            GLib.timeout_add(300, lambda: (xdotool("mousemove", str(target_x + 1), str(target_y)), False)[1])
            GLib.timeout_add(700, lambda: (xdotool("mouseup", "1"), False)[1])
            return False

        GLib.timeout_add(STEP_MS, step)
        return False

    window.connect("map-event", lambda *_: GLib.timeout_add(300, start_drag) and False)
    GLib.timeout_add(TIMEOUT_MS, Gtk.main_quit)
    window.show_all()
    Gtk.main()
    return outcome["status"]


if __name__ == "__main__":
    sys.exit(main())
