#!/usr/bin/python3
"""A screen reader's lookups over the real AT-SPI bus, in milliseconds.

Starts the window under Xvfb in a D-Bus session of its own with Qt's accessibility bridge on,
pastes a line of 4 MiB without a line break into the source field through the clipboard, as a
user would, finds the field through AT-SPI as a screen reader does and asks it, at the start, the
middle and the end of the line with the caret there, for the character, the word and the row at
an offset, a character's rectangle and 40 characters of text: each asked once after each of
several moves of the caret, the median and the slowest, beside the cheapest question there is
(the caret's offset), which is the bus's own cost. A plain QPlainTextEdit holding the same line
is asked the same, for comparison.

Then it asks for the character code of «и», in the window's field and in a plain QPlainTextEdit
(PyQt6, the same Qt), to show whose the code is.

    bench/atspi-lookups.py [path/to/talvika] [--display :N]

Without --display, Xvfb takes the first free display.

Needs Xvfb, dbus-run-session, xclip, xdotool, at-spi2-core and gir1.2-atspi-2.0 (python3-gi), and for the
plain editor python3-pyqt6; without them it says what is missing and exits with 0.
"""

import os
import shutil
import statistics
import subprocess
import sys
import time
import warnings

LINE_LENGTH = 4 * 1024 * 1024
SAMPLE = "Тальвика прячет текст в цветах картинки, Latin words too; "
ROUNDS = 15
LIMIT_MS = 50.0
FIELD_NAME = "Исходный текст"


def missing_tools():
    missing = [tool for tool in ("Xvfb", "dbus-run-session", "xclip", "xdotool") if shutil.which(tool) is None]
    try:
        import gi

        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi  # noqa: F401
    except (ImportError, ValueError):
        missing.append("gir1.2-atspi-2.0 (python3-gi)")
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        missing.append("at-spi2-core")
    return missing


def arguments():
    program = "build/bench/bin/talvika"
    display = None
    rest = sys.argv[1:]
    while rest:
        word = rest.pop(0)
        if word == "--display":
            display = rest.pop(0)
        else:
            program = word
    return os.path.abspath(program), display


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise SystemExit(f"atspi-lookups: {what} did not happen within {seconds} s")


def find(accessible, test, depth=0):
    """The first accessible under this one (itself included) that passes the test."""
    if accessible is None or depth > 20:
        return None
    try:
        if test(accessible):
            return accessible
        count = accessible.get_child_count()
    except Exception:  # An object that left the bus while it was asked.
        return None
    for index in range(count):
        found = find(accessible.get_child_at_index(index), test, depth + 1)
        if found is not None:
            return found
    return None


def application(Atspi, name):
    def lookup():
        desktop = Atspi.get_desktop(0)
        for index in range(desktop.get_child_count()):
            child = desktop.get_child_at_index(index)
            if child is not None and child.get_name() == name:
                return child
        return None

    return wait_for(lookup, 20, f"the application {name!r} on the AT-SPI bus")


def text_field(Atspi, app, name=None):
    def editable(accessible):
        if accessible.get_role() != Atspi.Role.TEXT:
            return False
        return name is None or accessible.get_name() == name

    field = wait_for(lambda: find(app, editable), 20, "the text field on the AT-SPI bus")
    return field, field.get_text_iface()


def paste(display, window_id, text, text_iface):
    """Puts the text on the clipboard and pastes it into the focused field with Ctrl+V."""
    environment = dict(os.environ, DISPLAY=display)
    clipboard = subprocess.Popen(
        ["xclip", "-selection", "clipboard", "-i", "-quiet"],
        stdin=subprocess.PIPE,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
        env=environment,
    )
    try:
        clipboard.stdin.write(text.encode())
        clipboard.stdin.close()
        time.sleep(0.5)
        # Xvfb has no window manager: give the window the keyboard's focus directly.
        subprocess.run(["xdotool", "windowfocus", "--sync", window_id], env=environment, check=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+v"], env=environment, check=True)
        wait_for(lambda: text_iface.get_character_count() == len(text), 60, f"a paste of {len(text)} characters")
    finally:
        clipboard.terminate()
        clipboard.wait()


def window_id(display, pid):
    environment = dict(os.environ, DISPLAY=display)

    def search():
        found = subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
            env=environment,
            capture_output=True,
            text=True,
        ).stdout.split()
        return found[-1] if found else None

    return wait_for(search, 20, "the window on the display")


def wait_until_quiet(text_iface):
    """Waits until the window answers the bus at once again after the paste, which it handles in
    steps for a few seconds: the seconds that took and the longest answer meanwhile, in ms."""
    started = time.perf_counter()
    busiest = 0.0
    quick = 0
    while quick < 10:
        answer = median_ms_once(text_iface.get_caret_offset)
        busiest = max(busiest, answer)
        quick = quick + 1 if answer < 2.0 else 0
        if time.perf_counter() - started > 60:
            raise SystemExit("atspi-lookups: the window was still busy 60 s after the paste")
        time.sleep(0.02)
    return time.perf_counter() - started, busiest


def settle(seconds=0.5):
    # The field moves its joins in a step of its own after an edit or a scroll; give it time.
    time.sleep(seconds)


def lookups(Atspi, text_iface):
    """Each question at each place, asked once after each of several moves of the caret there (to
    the place and next to it in turns, as a reader moving by characters would): the median and
    the slowest answer, in ms."""
    length = text_iface.get_character_count()
    places = (("start", 0), ("middle", length // 2), ("end", length))
    questions = (
        ("character", lambda o: text_iface.get_text_at_offset(o, Atspi.TextBoundaryType.CHAR)),
        ("word", lambda o: text_iface.get_text_at_offset(o, Atspi.TextBoundaryType.WORD_START)),
        ("row", lambda o: text_iface.get_text_at_offset(o, Atspi.TextBoundaryType.LINE_START)),
        ("rectangle", lambda o: text_iface.get_character_extents(o, Atspi.CoordType.SCREEN)),
        ("range", lambda o: text_iface.get_text(min(o, length - 40), min(o, length - 40) + 40)),
        ("caret", lambda o: text_iface.get_caret_offset()),
    )
    rows = []
    for place, caret in places:
        beside = caret - 1 if place == "end" else caret + 1
        text_iface.set_caret_offset(caret)
        settle()
        offset = caret - 1 if place == "end" else caret
        if os.environ.get("ATSPI_DEBUG"):
            for name, ask in questions:
                answer = ask(offset)
                if hasattr(answer, "content"):
                    answer = (answer.content[:60], answer.start_offset, answer.end_offset)
                elif hasattr(answer, "width"):
                    answer = (answer.x, answer.y, answer.width, answer.height)
                print(name, place, repr(answer)[:200])
        row = [place]
        for _, ask in questions:
            times = []
            for round in range(ROUNDS):
                text_iface.set_caret_offset(caret if round % 2 == 0 else beside)
                time.sleep(0.05)
                times.append(median_ms_once(lambda: ask(offset)))
            row.append((statistics.median(times), max(times)))
        rows.append(row)
    return rows


def median_ms_once(call):
    started = time.perf_counter()
    call()
    return (time.perf_counter() - started) * 1000.0


def character_code(Atspi, text_iface, letter_text):
    offset = letter_text.index("и")
    code = text_iface.get_character_at_offset(offset)
    spoken = text_iface.get_text_at_offset(offset, Atspi.TextBoundaryType.CHAR).content
    return code, spoken


PLAIN_EDITOR = r"""
import sys
from PyQt6.QtWidgets import QApplication, QPlainTextEdit
application = QApplication(sys.argv)
application.setApplicationName("plain-editor")
editor = QPlainTextEdit()
editor.setAccessibleName("plain")
text, length = sys.argv[1], int(sys.argv[2])
editor.setPlainText((text * (length // len(text) + 1))[:length])
editor.show()
application.exec()
"""


def plain_editor(Atspi, display, text, length, ask):
    """Asks a plain QPlainTextEdit (PyQt6, the same Qt as the window's) that holds the text, or
    repeated to this length: what ask returns, or None without PyQt6."""
    try:
        import PyQt6  # noqa: F401
    except ImportError:
        return None
    environment = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    process = subprocess.Popen([sys.executable, "-c", PLAIN_EDITOR, text, str(length)], env=environment)
    try:
        app = application(Atspi, "plain-editor")
        _, text_iface = text_field(Atspi, app, "plain")
        wait_for(lambda: text_iface.get_character_count() == length, 60, "the plain editor's text")
        wait_until_quiet(text_iface)
        return ask(text_iface)
    finally:
        process.terminate()
        process.wait()


LETTER_TEXT = "Тальвика и текст"


def measure_window(Atspi, program, display):
    environment = dict(
        os.environ,
        DISPLAY=display,
        QT_QPA_PLATFORM="xcb",
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
    )
    window = subprocess.Popen([program], env=environment)
    try:
        app = application(Atspi, "talvika")
        field, text_iface = text_field(Atspi, app, FIELD_NAME)
        identifier = window_id(display, window.pid)

        field.get_editable_text_iface().set_text_contents(LETTER_TEXT)
        settle()
        ours = character_code(Atspi, text_iface, LETTER_TEXT)

        line = (SAMPLE * (LINE_LENGTH // len(SAMPLE) + 1))[:LINE_LENGTH]
        field.get_editable_text_iface().set_text_contents("")
        field.grab_focus()
        settle()
        started = time.perf_counter()
        paste(display, identifier, line, text_iface)
        pasted = time.perf_counter() - started
        quiet, busiest = wait_until_quiet(text_iface)
        settle()
        return ours, (pasted, quiet, busiest), lookups(Atspi, text_iface)
    finally:
        window.terminate()
        window.wait()


def start_screen(display):
    """Xvfb on the display asked for, or on one it finds free: the process and its display."""
    if display is not None:
        screen = subprocess.Popen(
            ["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        time.sleep(1)
        if screen.poll() is not None:
            raise SystemExit(f"atspi-lookups: Xvfb could not start on {display}")
        return screen, display
    reading, writing = os.pipe()
    screen = subprocess.Popen(
        ["Xvfb", "-displayfd", str(writing), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
        pass_fds=(writing,),
    )
    os.close(writing)
    with os.fdopen(reading) as answer:
        number = answer.readline().strip()
    if not number:
        screen.wait()
        raise SystemExit("atspi-lookups: Xvfb could not start")
    return screen, ":" + number


def table(rows):
    """Prints the measures as a table: the places where a question took longer than the limit."""
    print("| place | character | word | row | character rectangle | 40 characters of text | caret (the bus alone) |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    over = []
    for row in rows:
        cells = [f"{median:.2f} ({worst:.2f})" for median, worst in row[1:]]
        print(f"| {row[0]} | " + " | ".join(cells) + " |")
        over += [(row[0], worst) for _, worst in row[1:6] if worst > LIMIT_MS]
    print()
    return over


def run(program, display):
    # libatspi deprecates asking an object for its interface, which pyatspi still does.
    warnings.filterwarnings("ignore", category=DeprecationWarning)
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    screen, display = start_screen(display)
    try:
        ours, pasted, rows = measure_window(Atspi, program, display)
        plain = plain_editor(
            Atspi, display, LETTER_TEXT, len(LETTER_TEXT), lambda t: character_code(Atspi, t, LETTER_TEXT)
        )
        plain_rows = plain_editor(Atspi, display, SAMPLE, LINE_LENGTH, lambda t: lookups(Atspi, t))
    finally:
        screen.terminate()
        screen.wait()

    pasted, quiet, busiest = pasted
    print(f"A line of {LINE_LENGTH} characters pasted into {FIELD_NAME!r}: all of it there after {pasted:.1f} s;")
    print(f"the window answered the bus at once again {quiet:.1f} s later, its slowest answer meanwhile {busiest:.1f} ms.")
    print(f"Each question over AT-SPI in ms, asked once after each of {ROUNDS} moves of the caret: the median (the slowest).")
    print()
    over = table(rows)
    if plain_rows is not None:
        print("The same questions of a plain QPlainTextEdit that holds the same line:")
        print()
        table(plain_rows)
    print(f"«и» in the window's field: GetCharacterAtOffset {ours[0]}, GetTextAtOffset {ours[1]!r}")
    if plain is None:
        print("«и» in a plain QPlainTextEdit: not asked (python3-pyqt6 is not installed)")
    else:
        print(f"«и» in a plain QPlainTextEdit: GetCharacterAtOffset {plain[0]}, GetTextAtOffset {plain[1]!r}")
    if over:
        print(f"Over {LIMIT_MS:.0f} ms: {over}")
        return 1
    return 0


def main():
    missing = missing_tools()
    if missing:
        print("atspi-lookups: skipped, missing " + ", ".join(missing))
        return 0
    program, display = arguments()
    if not os.access(program, os.X_OK):
        raise SystemExit(f"atspi-lookups: no program at {program}")
    if os.environ.get("TALVIKA_ATSPI_SESSION") != "1":
        # A session bus of our own, with its accessibility bus, that ends with the run.
        environment = dict(os.environ, TALVIKA_ATSPI_SESSION="1", NO_AT_BRIDGE="0")
        return subprocess.run(
            ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__), program]
            + (["--display", display] if display else []),
            env=environment,
        ).returncode
    return run(program, display)


if __name__ == "__main__":
    sys.exit(main())
