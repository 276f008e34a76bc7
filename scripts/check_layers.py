#!/usr/bin/python3
"""Checks that every #include between modules follows the layering of DESIGN.md.

The product code of a module (everything outside its tests/, testing/ and
fuzz/ folders) includes only the modules in its row of ALLOWED below. Test
code of a module also reaches the other modules' code and test helpers, but
never the desktop program (app/) or the agent; no product code includes a
test helper. Inside app/, product code sits in the rooms of APP_ROOMS and
includes only the rooms in its row. Prints one line per wrong include and
exits 1 when there is one.

Usage: check_layers.py [ROOT]   (ROOT defaults to the source tree holding this script)
"""

import os
import re
import sys

# Built for both targets (the wasm engine and the native host).
SHARED = {
    "base", "udf-model", "udf-io", "font", "shape", "layout", "raster",
    "snapshot", "editor-core", "math", "editor-wasm",
}

# Who may include whom, for product code; a module may always include itself.
ALLOWED = {
    "base": set(),
    "udf-model": {"base"},
    "udf-io": {"base", "udf-model"},
    "font": {"base"},
    "shape": {"base", "font"},
    "math": {"base", "font", "shape"},
    "raster": {"base", "font", "shape"},
    # The layout never draws and never edits.
    "layout": {"base", "udf-model", "font", "shape"},
    # The editing engine is headless: no renderer, no layout.
    "editor-core": {"base", "udf-model"},
    # The renderer sits on the layout, the rasteriser, the reader and the formulas.
    "snapshot": {"base", "udf-model", "udf-io", "font", "shape", "layout", "raster", "math"},
    # The engine interface sits on every shared module and knows no host.
    "editor-wasm": SHARED - {"editor-wasm"},
    # Native only from here on.
    "platform": {"base"},
    "agent-core": {"base", "platform"},
    # The agent links nothing of the desktop program.
    "agent": {"base", "platform", "agent-core"},
    "udf-pkcs11": {"base"},
    "docx-import": {"base", "udf-model", "udf-io"},
    "udf-pdf": SHARED - {"editor-wasm", "editor-core"} | {"udf-pkcs11"},
    "web": set(),
    "app": {"base", "udf-model", "udf-io", "font", "shape", "layout", "raster", "snapshot",
            "editor-core", "math", "editor-wasm", "platform", "agent-core", "udf-pkcs11",
            "docx-import", "udf-pdf"},
    # Developer tools and benchmarks are not product code: they may use
    # anything but the agent, test helpers included.
    "tools": None,
    "bench": None,
}

# The rooms of the desktop program, for its product code: who may include
# whom inside app/ (a room may always include itself).
APP_ROOMS = {
    # Host services (trace, files, recovery, fonts, pictures, print pages,
    # native documents, the scheme, the process machinery) know no command.
    "services": {"services"},
    # The IPC core: its JSON, the command shape, the calling window, the pools
    # and the dispatcher.
    "ipc": {"services", "ipc"},
    # The command bodies, one file per family.
    "commands": {"services", "ipc", "commands"},
    # The two hosts on top; neither includes the other.
    "shell": {"services", "ipc", "commands", "shell"},
    "devhost": {"services", "ipc", "commands", "devhost"},
}
# Headers a room may include beyond its row.
APP_ROOM_HEADERS = {
    # A service's records that commands answer with carry their JSON form.
    "services": {"app/ipc/ipc_json.h"},
}
# Files that may include rooms beyond their own room's row.
APP_FILE_ROOMS = {
    # The master table names the body of every command.
    "app/ipc/command_table.cpp": {"commands"},
}

SOURCE_SUFFIXES = (".cpp", ".cc", ".c", ".h", ".hpp", ".inc")
TEST_FOLDERS = {"tests", "testing", "fuzz"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def is_test_path(parts):
    return any(p in TEST_FOLDERS for p in parts[1:])


def problems_in(root):
    found = []
    for module in sorted(ALLOWED):
        top = os.path.join(root, module)
        if not os.path.isdir(top):
            continue
        for folder, dirs, files in os.walk(top):
            dirs[:] = sorted(d for d in dirs if d not in ("node_modules",) and not d.startswith("."))
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root)
                parts = rel.split(os.sep)
                test_code = is_test_path(parts)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        why = wrong_include(module, test_code, m.group(1), parts)
                        if why:
                            found.append(f"{rel}:{number}: {m.group(1)}: {why}")
    return found


def app_room(parts):
    """The room of a path under app/, or None for a file directly in app/."""
    return parts[1] if len(parts) > 2 else None


def wrong_room_include(parts, target_parts):
    room = app_room(parts)
    if room not in APP_ROOMS:
        return f"app/ product code belongs in a room ({', '.join(sorted(APP_ROOMS))})"
    other = app_room(target_parts)
    if other is None or other in APP_ROOMS[room]:
        return None
    target = "/".join(target_parts)
    if target in APP_ROOM_HEADERS.get(room, ()):
        return None
    if other in APP_FILE_ROOMS.get("/".join(parts), ()):
        return None
    return f"app/{room}/ may not include app/{other}/"


def wrong_include(module, test_code, target, parts):
    target_parts = target.split("/")
    other = target_parts[0]
    if other not in ALLOWED or len(target_parts) < 2:
        return None  # not a module path (a generated or system header)
    if other == module:
        if not test_code and is_test_path(target_parts):
            return "product code includes a test helper"
        if module == "app" and not test_code:
            return wrong_room_include(parts, target_parts)
        return None
    if other == "agent":
        return "nothing includes the agent"
    if module == "app" and not test_code and app_room(parts) not in APP_ROOMS:
        return wrong_room_include(parts, target_parts)
    rules = ALLOWED[module]
    if rules is None:
        return None
    if test_code:
        if other == "app" or other in ("tools", "bench"):
            return f"tests of {module}/ include {other}/"
        if module in SHARED and other not in SHARED and other != "platform":
            return f"tests of shared {module}/ include native-only {other}/"
        return None
    if is_test_path(target_parts):
        return "product code includes a test helper"
    if other not in rules:
        return f"{module}/ may not include {other}/"
    return None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(
        os.path.dirname(os.path.abspath(__file__)))
    found = problems_in(root)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) against the module layering", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
