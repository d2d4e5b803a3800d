#!/usr/bin/python3
"""What editor_window.sh asks of the screen and of Ardour's files, one
command a call (on the display DISPLAY names):

  windows SESSION X...      has the session open a window for each Zorvath,
                            the first at x X[0], the next at X[1] ...
  value SESSION ROUTE NAME  a parameter's value as the session file has it
  playhead SESSION_FOLDER   the editor's playhead as instant.xml has it
  grab OUT [X Y W H]        a screenshot, whole or of a rectangle
  drawn X Y W H             exit 0 when the rectangle shows a drawn picture
  plain X Y W H             exit 0 when it shows the plain message the
                            plug-in shows without OpenGL 3.2
  colour X Y W H            its mean colour, "R G B"
  filled X Y W H            exit 0 when it is one colour
  entries                   the centres of the plug-in entries in the
                            mixer's strips, "X Y" a line, left to right
  choose X Y ROW ITEM       from the plug-in's right-click menu at X, Y (on
                            empty space), the submenu in row ROW
                            from the bottom, its item ITEM (see xwindows.py)
  preset WINDOW INDEX CURRENT
                            from Ardour's preset box in the toolbar of the
                            plug-in window WINDOW, the entry INDEX (0 = the
                            first) of its menu, CURRENT being the entry
                            loaded now (-1: none)
  last-preset SESSION ROUTE the preset the session names as the last one
                            loaded into ROUTE's Zorvath, and whether Ardour
                            marks it as changed since: "LABEL|0" or "LABEL|1"
"""

import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import xwindows  # noqa: E402

MENU_ROWS = xwindows.MENU_ROWS


def display():
    return xwindows.Display(dict(os.environ))


def zorvath_windows(path, offsets):
    """Ardour reopens a plug-in's window that a session saved as open: the
    window proxy "P-<route id>-<processor id>" in the session's Extra/UI."""
    tree = ET.parse(path)
    root = tree.getroot()
    names = []
    for route in root.iter("Route"):
        for proc in route.iter("Processor"):
            if proc.get("type") in ("vst3", "lv2") and proc.get("name") == "Zorvath":
                names.append("P-%s-%s" % (route.get("id"), proc.get("id")))
    if len(names) != len(offsets):
        sys.exit("%d Zorvath processors in the session, %d windows asked for" % (len(names), len(offsets)))
    extra = root.find("Extra")
    if extra is None:
        extra = ET.SubElement(root, "Extra")
    ui = extra.find("UI")
    if ui is None:
        ui = ET.SubElement(extra, "UI")
    for name, x in zip(names, offsets):
        ET.SubElement(ui, "Window", {"name": name, "visible": "1", "x-off": str(x), "y-off": "0",
                                     "x-size": "-1", "y-size": "-1", "custom-ui": "1"})
    tree.write(path, encoding="UTF-8", xml_declaration=True)


def value(path, route_name, name):
    for route in ET.parse(path).getroot().iter("Route"):
        if route.get("name") == route_name:
            for c in route.iter("Controllable"):
                if c.get("name") == name:
                    return c.get("value")
    return ""


def playhead(folder):
    for editor in ET.parse(os.path.join(folder, "instant.xml")).getroot().iter("Editor"):
        if editor.get("playhead") is not None:
            return editor.get("playhead")
    return ""


def plain(image):
    """One light colour over most of the picture, dark text in its upper
    part, no black: the message the plug-in shows without OpenGL 3.2."""
    pixels = list(image.getdata())
    counts = {}
    for p in pixels:
        counts[p] = counts.get(p, 0) + 1
    most, n = max(counts.items(), key=lambda kv: kv[1])
    top = image.crop((0, 0, image.width, min(200, image.height)))
    dark = sum(1 for p in top.getdata() if sum(p) < 0.35 * 3 * 255)
    return n > 0.8 * len(pixels) and sum(most) > 0.7 * 3 * 255 and dark > 200 and (0, 0, 0) not in counts


def entries(image):
    """Ardour draws a plug-in's entry in a strip's processor box as a dark
    red bar (the fader's entry is blue, the track's colour button pink): the
    centre of each such bar, left to right."""
    width, height = image.size
    red = set()
    for y in range(60, min(height, 600)):
        for x in range(0, min(width, 1400)):
            r, g, b = image.getpixel((x, y))
            if r > 85 and r > 2 * g and r > 2 * b and g < 70:
                red.add((x, y))
    centres = []
    while red:
        # One connected patch.
        patch, todo = [], [red.pop()]
        while todo:
            x, y = todo.pop()
            patch.append((x, y))
            for p in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if p in red:
                    red.remove(p)
                    todo.append(p)
        xs = [x for x, _ in patch]
        ys = [y for _, y in patch]
        if max(xs) - min(xs) >= 50 and max(ys) - min(ys) >= 8:
            centres.append(((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2))
    return sorted(centres)


# Ardour's toolbar above a plug-in's view (its latency, pin connections,
# presets, bypass ...) is this tall, on this grey (Ardour's default theme).
TOOLBAR_HEIGHT = 34
TOOLBAR_GREY = (61, 61, 61)


def preset_box(d, window):
    """The centre of the preset box on the screen. The toolbar's controls
    are runs of other colours along its upper part, a few pixels apart,
    except before the preset box: Ardour keeps room there for the "*" it
    shows by a changed preset. So the box is the run after the widest gap.
    Found anew each time: the box is as wide as the name it shows."""
    out = subprocess.run(["xwininfo", "-id", window], env=d.env, check=True, capture_output=True, text=True).stdout
    geometry = {k: int(v) for k, v in re.findall(r"(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)", out)}
    x, y, w = geometry["Absolute upper-left X"], geometry["Absolute upper-left Y"], geometry["Width"]
    strip = d.grab(x, y, w, TOOLBAR_HEIGHT)
    runs, start = [], None
    for i in range(w + 1):
        grey = i == w or max(abs(a - b) for a, b in zip(strip.getpixel((i, 8)), TOOLBAR_GREY)) <= 3
        if not grey and start is None:
            start = i
        elif grey and start is not None:
            runs.append((start, i))
            start = None
    if len(runs) < 3:
        sys.exit("no preset box in the toolbar of window %s (controls at %s)" % (window, runs))
    gap, after = max((b[0] - a[1], i + 1) for i, (a, b) in enumerate(zip(runs, runs[1:])))
    left, right = runs[after]
    return x + (left + right) // 2, y + TOOLBAR_HEIGHT // 2


def choose_preset(window, index, current):
    """A click on the preset box opens Ardour's menu of presets (a GTK menu:
    a window of its own, taller than any other of Ardour's popups); the
    entry is chosen with the keyboard, which a GTK menu takes while it is
    open. The menu opens with the current entry selected, or none; Down
    moves from none to the first."""
    d = display()
    x, y = preset_box(d, window)
    # GTK keeps a menu's window for the next time, unmapped.
    before = {w[0] for w in d.windows() if w[1] == "Ardour" and d.viewable(w[0])}
    menu = d.click_for(x, y, 1, lambda w: w[0] not in before and w[1] == "Ardour" and w[3] > 100, "Ardour's preset menu")
    steps = index - current if current >= 0 else index + 1
    keys = ["Down" if steps > 0 else "Up"] * abs(steps) + ["Return"]
    d.xdo("key", "--delay", 60, *keys)
    d.waitfor(lambda: not d.viewable(menu[0]), "the preset menu to close", seconds=5)


def last_preset(path, route_name):
    for route in ET.parse(path).getroot().iter("Route"):
        if route.get("name") == route_name:
            for proc in route.iter("Processor"):
                for plugin in proc:
                    if proc.get("name") == "Zorvath" and plugin.get("last-preset-label") is not None:
                        return "%s|%s" % (plugin.get("last-preset-label"),
                                          plugin.get("parameter-changed-since-last-preset", ""))
    return ""


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "windows":
        zorvath_windows(args[0], [int(x) for x in args[1:]])
    elif command == "value":
        print(value(*args))
    elif command == "playhead":
        print(playhead(args[0]))
    elif command == "grab":
        d = display()
        if len(args) == 5:
            d.grab(*map(int, args[1:])).save(args[0])
        else:
            from PIL import ImageGrab
            ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).save(args[0])
    elif command == "drawn":
        return 0 if len(display().grab(*map(int, args)).getcolors(1 << 20) or []) > 50 else 1
    elif command == "plain":
        return 0 if plain(display().grab(*map(int, args))) else 1
    elif command == "filled":
        return 0 if len(display().grab(*map(int, args)).getcolors(1 << 20) or []) == 1 else 1
    elif command == "colour":
        image = display().grab(*map(int, args))
        pixels = list(image.getdata())
        print(" ".join(str(sum(p[i] for p in pixels) // len(pixels)) for i in range(3)))
    elif command == "entries":
        from PIL import ImageGrab
        for x, y in entries(ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).convert("RGB")):
            print(x, y)
    elif command == "preset":
        choose_preset(args[0], int(args[1]), int(args[2]))
    elif command == "last-preset":
        print(last_preset(*args))
    elif command == "choose":
        x, y, row, item = map(int, args)
        display().choose(x, y, MENU_ROWS, row, item)
    else:
        sys.exit("unknown command " + command)
    return 0


if __name__ == "__main__":
    sys.exit(main())
