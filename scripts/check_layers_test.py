#!/usr/bin/python3
"""The layering check over small planted trees: it passes on allowed includes
and names each wrong one (file, line, target) with a failing exit status."""

import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")

ALLOWED_TREE = {
    "layout/lines.cpp": '#include "layout/lines.h"\n#include "udf-model/document.h"\n',
    "snapshot/render.cpp": '#include "layout/document.h"\n#include "raster/gamma.h"\n',
    "layout/tests/t.cpp": '#include "udf-io/parse.h"\n#include "layout/tests/test_fonts.h"\n',
    "editor-core/tests/t.cpp": '#include "layout/document.h"\n',
    "tools/tool.cpp": '#include "app/services/atomic_write.h"\n#include "layout/tests/test_fonts.h"\n',
    "base/x.cpp": '#include "generated/unicode.h"\n#include <vector>\n',
    # The rooms of app/: each on the ones below it, the master table on the
    # command bodies, a service's records on the IPC's JSON, tests on anything.
    "app/services/imgopt.h": '#include "app/services/picture.h"\n#include "app/ipc/ipc_json.h"\n',
    "app/ipc/dispatcher.cpp": '#include "app/ipc/command_table.h"\n#include "app/services/trace.h"\n',
    "app/ipc/command_table.cpp": '#include "app/commands/doc_files.h"\n',
    "app/commands/doc_files.cpp": '#include "app/ipc/ipc_json.h"\n#include "app/services/trace.h"\n',
    "app/shell/main.cpp": '#include "app/commands/convert.h"\n#include "app/shell/gtk_shell.h"\n',
    "app/devhost/main.cpp": '#include "app/commands/word_import.h"\n#include "base/utf.h"\n',
    "app/tests/t.cpp": '#include "app/shell/assets.h"\n#include "app/devhost/http_host.h"\n',
    "app/shell/tests/t.cpp": '#include "app/tests/command_fixtures.h"\n',
}

# Each wrong include alone, with the words its report must carry.
WRONG = [
    ("layout/draw.cpp", '#include "snapshot/render.h"', "layout/ may not include snapshot/"),
    ("editor-core/e.cpp", '#include "layout/document.h"', "editor-core/ may not include layout/"),
    ("snapshot/s.cpp", '#include "platform/metafile.h"', "snapshot/ may not include platform/"),
    ("base/b.h", '  #  include "udf-model/document.h"', "base/ may not include udf-model/"),
    ("udf-io/r.cpp", '#include "layout/tests/test_fonts.h"', "product code includes a test helper"),
    ("agent/a.cpp", '#include "app/trace.h"', "agent/ may not include app/"),
    ("app/a.cpp", '#include "agent/main.h"', "nothing includes the agent"),
    ("layout/tests/t.cpp", '#include "app/trace.h"', "tests of layout/ include app/"),
    ("math/tests/t.cpp", '#include "udf-pdf/pdf.h"', "tests of shared math/ include native-only udf-pdf/"),
    ("app/services/s.cpp", '#include "app/commands/doc_files.h"',
     "app/services/ may not include app/commands/"),
    ("app/services/s.cpp", '#include "app/ipc/dispatcher.h"', "app/services/ may not include app/ipc/"),
    ("app/ipc/dispatcher.cpp", '#include "app/commands/doc_files.h"',
     "app/ipc/ may not include app/commands/"),
    ("app/commands/c.cpp", '#include "app/shell/gtk_shell.h"', "app/commands/ may not include app/shell/"),
    ("app/devhost/d.cpp", '#include "app/shell/gtk_shell.h"', "app/devhost/ may not include app/shell/"),
    ("app/shell/s.cpp", '#include "app/devhost/http_host.h"', "app/shell/ may not include app/devhost/"),
    ("app/loose.cpp", '#include "base/utf.h"', "app/ product code belongs in a room"),
]


def plant(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def run(root, check=CHECK):
    r = subprocess.run([sys.executable, check, root], capture_output=True, text=True)
    return r.returncode, r.stdout


def main():
    failures = []
    with tempfile.TemporaryDirectory() as root:
        plant(root, ALLOWED_TREE)
        code, out = run(root)
        if code != 0:
            failures.append(f"allowed tree rejected:\n{out}")
    for rel, line, words in WRONG:
        with tempfile.TemporaryDirectory() as root:
            plant(root, dict(ALLOWED_TREE, **{rel: "// x\n" + line + "\n"}))
            code, out = run(root)
            want = f"{rel}:2: "
            if code != 1 or want not in out or words not in out:
                failures.append(f"{rel} {line!r}: exit {code}, output {out!r}, want {words!r}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
