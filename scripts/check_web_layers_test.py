#!/usr/bin/python3
"""The page's layer check over small planted trees: it passes on imports that
go down or stay inside a layer, and names each upward import (file, line,
target), each circle and each module outside the layers, with a failing
exit status."""

import os
import sys
import tempfile

# The C++ layer check's test plants its trees the same way. No bytecode
# cache in the source tree.
sys.dont_write_bytecode = True
from check_layers_test import plant, run  # noqa: E402

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_web_layers.py")

ALLOWED_TREE = {
    "core/host.js": "export const invoke = () => {};\n",
    "core/state.js": "import { invoke } from './host.js';\nexport const W = {};\n",
    "view/pages.js": (
        "import {\n  W,\n} from '../core/state.js';\n"
        "export { invoke } from '../core/host.js';\n"
        "// import { x } from '../ribbon/home.js';\n"
        "/* import { y } from '../files/open.js'; */\n"
        "const s = 'from \\'../ribbon/home.js\\'';\n"
    ),
    "files/open.js": "import * as v from '../view/pages.js';\nimport '../core/host.js';\n",
    "ribbon/home.js": "import { W } from '../core/state.js';\nconst m = () => import('../files/open.js');\n",
    "main.js": "import './ribbon/home.js';\nimport './files/open.js';\n",
}

# Each fault alone, planted over the allowed tree: the files it changes and
# the words its report must carry.
FAULTS = [
    (
        "an upward import",
        {"view/zoom.js": "// x\nimport { openFile } from '../files/open.js';\n"},
        ["view/zoom.js:2: ../files/open.js: view/ imports the higher layer files/"],
    ),
    (
        "an upward import over several lines",
        {"core/bridge.js": "// x\nimport {\n  a,\n  b,\n} from '../view/pages.js';\n"},
        ["core/bridge.js:5: ../view/pages.js: core/ imports the higher layer view/"],
    ),
    (
        "an upward re-export",
        {"input/keys.js": "export { x } from '../ribbon/home.js';\n"},
        ["input/keys.js:1: ../ribbon/home.js: input/ imports the higher layer ribbon/"],
    ),
    (
        "an upward dynamic import",
        {"dialogs/print.js": "\n\nconst m = await import('../ribbon/home.js');\n"},
        ["dialogs/print.js:3: ../ribbon/home.js: dialogs/ imports the higher layer ribbon/"],
    ),
    (
        "an import of main.js",
        {"ribbon/file.js": "import '../main.js';\n"},
        ["ribbon/file.js:1: ../main.js: ribbon/ imports the higher layer main.js"],
    ),
    (
        "a circle inside a layer",
        {
            "core/a.js": "import { b } from './b.js';\nexport const a = 1;\n",
            "core/b.js": "import { c } from './c.js';\nexport const b = 1;\n",
            "core/c.js": "import { a } from './a.js';\nexport const c = 1;\n",
        },
        ["import circle: core/a.js -> core/b.js -> core/c.js -> core/a.js"],
    ),
    (
        "a circle through an upward import",
        {"core/state.js": "import { open } from '../files/open.js';\nexport const W = {};\n"},
        [
            "core/state.js:1: ../files/open.js: core/ imports the higher layer files/",
            "import circle: core/state.js -> files/open.js -> view/pages.js -> core/state.js",
        ],
    ),
    (
        "a module that imports itself",
        {"files/save.js": "import { x } from './save.js';\nexport const x = 1;\n"},
        ["import circle: files/save.js -> files/save.js"],
    ),
    (
        "a module outside the layer folders",
        {"helpers.js": "export const h = 1;\n", "misc/x.js": "export const x = 1;\n"},
        ["helpers.js: not in a layer folder", "misc/x.js: not in a layer folder"],
    ),
    (
        "an import of a missing module",
        {"view/zoom.js": "import { z } from './zom.js';\n"},
        ["view/zoom.js:1: ./zom.js: no such module in the page"],
    ),
]


def check_tree(files):
    with tempfile.TemporaryDirectory() as root:
        plant(root, files)
        return run(root, CHECK)


def main():
    failures = []
    code, out = check_tree(ALLOWED_TREE)
    if code != 0 or out:
        failures.append(f"allowed tree rejected (exit {code}):\n{out}")
    for name, files, words in FAULTS:
        code, out = check_tree(dict(ALLOWED_TREE, **files))
        missing = [w for w in words if w not in out]
        if code != 1 or missing:
            failures.append(f"{name}: exit {code}, output {out!r}, missing {missing!r}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
