#!/usr/bin/env python3
"""Shows each manual page with `man --warnings`, as a user would read it, and checks it: no
warning from groff, nothing at all from `mandoc -Tlint` (its style notes included: a date it
parses, source lines within 80 bytes), the sections a Debian user looks for in their order, and
for talvika-cli an entry under OPTIONS for every option that its --help lists, and an entry under
COMMANDS for every command, naming each of that command's options.

Usage: check-manuals.py TALVIKA_CLI PAGE...
"""
import os
import re
import subprocess
import sys

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "FILES", "EXAMPLES", "SEE ALSO"]
failures = []


def show(page):
    environment = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
    shown = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", page], env=environment,
                           capture_output=True, text=True)
    if shown.returncode != 0 or shown.stderr:
        failures.append(f"{page}: man --warnings failed ({shown.returncode}): {shown.stderr}")
    return shown.stdout


def sections(shown):
    """The page's sections by their headings, which stand at the start of a line."""
    found = {}
    name = None
    for line in shown.splitlines()[1:]:
        if re.fullmatch(r"[A-Z][A-Z ]*", line):
            name = line
            found[name] = []
        elif name:
            found[name].append(line)
    return found


def entries(lines):
    """The tags of a section's indented list. A short tag shares its line with the start of its
    paragraph, two spaces or more after it."""
    return [re.split(r"\s{2,}", line.strip())[0] for line in lines if re.match(r" {7}\S", line)]


def help_of(program, *command):
    return subprocess.run([program, *command, "--help"], capture_output=True, text=True, check=True).stdout


def block(help_text, heading):
    """The first words of the lines of one block of CLI11's help, such as "Options:"."""
    lines = help_text.split(heading + "\n", 1)[1].split("\n\n", 1)[0].splitlines() if heading in help_text else []
    # A description of two lines continues in the column of descriptions, past the entries' indent.
    return [line.split()[0] for line in lines if line.startswith("  ") and not line.startswith("   ")]


def options_in(help_text):
    return [name for first in block(help_text, "Options:") for name in first.split(",")]


def check_sections(page, found):
    wanted = SECTIONS + (["COMMANDS"] if os.path.basename(page).startswith("talvika-cli") else [])
    for section in wanted:
        if section not in found:
            failures.append(f"{page}: no section {section}")
    order = [section for section in found if section in SECTIONS]
    if order != [section for section in SECTIONS if section in found]:
        failures.append(f"{page}: the sections stand as {order}, not in the order {SECTIONS}")


def check_options(page, found, program):
    options = entries(found.get("OPTIONS", []))
    commands = entries(found.get("COMMANDS", []))
    # The tag of an option's entry starts with its names: "-h, --help" or "--from PICTURE".
    option_names = {name.rstrip(",") for tag in options for name in tag.split() if name.startswith("-")}
    top = help_of(program)
    for option in options_in(top):
        if option not in option_names:
            failures.append(f"{page}: OPTIONS has no entry for {option}, which --help lists")
    for command in block(top, "Subcommands:"):
        tag = next((tag for tag in commands if tag.split()[0] == command), None)
        if tag is None:
            failures.append(f"{page}: COMMANDS has no entry for {command}")
            continue
        for option in options_in(help_of(program, command)):
            if option in ("-h", "--help"):
                continue
            if option not in option_names:
                failures.append(f"{page}: OPTIONS has no entry for {option}, which {command} --help lists")
            if option not in tag.replace("[", " ").replace("]", " ").split():
                failures.append(f"{page}: the COMMANDS entry \"{tag}\" does not name {option}")


def check_lint(page):
    linted = subprocess.run(["mandoc", "-Tlint", page], capture_output=True, text=True)
    if linted.returncode != 0 or linted.stdout or linted.stderr:
        failures.append(f"{page}: mandoc -Tlint says: {linted.stdout}{linted.stderr}")


program = sys.argv[1]
for page in sys.argv[2:]:
    check_lint(page)
    found = sections(show(page))
    check_sections(page, found)
    if os.path.basename(page).startswith("talvika-cli"):
        check_options(page, found, program)

for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
sys.exit(1 if failures else 0)
