#!/usr/bin/python3
"""Runs one script of native editing calls through the test host's script
runner (norvak-devhost --script) and checks what each call answered.

The script is the runner's own input, so it runs as it stands; the lines
that start with "#" are skipped by the runner and read here as checks of the
answer of the call before them:

  #= KEY JSON      the answer's KEY (dotted path: caret.page, sel.0.w_pt)
                   equals the JSON value; KEY "." is the whole answer
  #! JSON          the call was rejected with this error text
  #same KEY        KEY equals KEY of the previous call's answer
  #differs KEY     KEY differs from KEY of the previous call's answer
  #set NAME KEY    remembers KEY of the answer as $NAME
  #xpath FILE XPATH TEXT   content.xml of FILE (a saved .udf, relative to
                   the run's folder) gives TEXT for XPATH (written
                   without blanks), through xmllint;
                   TEXT is a JSON string to compare exactly, or bare text
                   compared without the white space around the result
  #wellformed FILE content.xml of FILE passes xmllint
  #samexml FILE FILE       the two files hold the same content.xml, byte
                   for byte

"$DIR" in a call or a check is the run's own folder, which starts with the
fixture files of this folder (NAME.xml) copied in, each also as NAME.udf, a
UDF container holding it as content.xml; "$NAME" is a remembered
value, written as JSON. Every other "#" line is a comment.
"""

import json
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = pathlib.Path(__file__).resolve().parent
CHECK = r"#(=|!|same |differs |set |xpath |wellformed |samexml )"


def value_at(answer, key):
    if key == ".":
        return answer
    value = answer
    for part in key.split("."):
        if isinstance(value, list):
            value = value[int(part)]
        elif isinstance(value, dict):
            if part not in value:
                raise KeyError(f"yanıtta {part!r} yok: {json.dumps(answer, ensure_ascii=False)}")
            value = value[part]
        else:
            raise KeyError(f"{key}: {part!r} bir nesnenin içinde değil")
    return value


def content_xml(folder, name):
    with zipfile.ZipFile(folder / name) as z:
        names = z.namelist()
        if not names or names[0] != "content.xml":
            raise ValueError(f"{name}: ilk girdi content.xml değil ({names})")
        return z.read("content.xml")


def xmllint(args, data):
    return subprocess.run(["xmllint", *args, "-"], input=data, capture_output=True, check=False)


def main():
    devhost, script_path = sys.argv[1], pathlib.Path(sys.argv[2])
    lines = script_path.read_text(encoding="utf-8").splitlines()
    failures = []
    with tempfile.TemporaryDirectory(prefix="native-script-") as tmp:
        folder = pathlib.Path(tmp)
        # Each fixture comes as it is and as a UDF container around it.
        for fixture in HERE.glob("*.xml"):
            shutil.copy(fixture, folder / fixture.name)
            with zipfile.ZipFile(folder / (fixture.stem + ".udf"), "w", zipfile.ZIP_DEFLATED) as z:
                z.write(fixture, "content.xml")
        remembered = {}

        def expand(text):
            text = text.replace("$DIR", str(folder))
            return re.sub(r"\$([A-Za-z_]\w*)",
                          lambda m: json.dumps(remembered[m.group(1)], ensure_ascii=False)
                          if m.group(1) in remembered else m.group(0), text)

        # The runner answers each call before it reads the next line, so the
        # script is fed a line at a time and each check reads the answer of
        # the call above it.
        proc = subprocess.Popen([devhost, "--script"], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                text=True, encoding="utf-8",
                                env={"XDG_DATA_HOME": str(folder / "data"),
                                     "HOME": str(folder), "PATH": "/usr/bin:/bin"})

        def answer_line():
            while True:
                out = proc.stdout.readline()
                if not out:
                    raise RuntimeError("betik çalıştırıcısı erken bitti")
                if not out.startswith("event "):
                    return out.rstrip("\n")

        calls = 0
        call, kind, answer, previous = None, None, None, None
        for number, line in enumerate(lines, 1):
            text = line.strip()
            if not text:
                continue
            if text.startswith("#"):
                if call is None or not re.match(CHECK, text):
                    continue
                try:
                    problem = run_check(expand(text), kind, answer, previous, remembered, folder)
                except Exception as e:  # a check that cannot be read fails too
                    problem = f"{type(e).__name__}: {e}"
                if problem:
                    failures.append(f"{script_path.name}:{number} ({call}): {problem}")
                continue
            proc.stdin.write(expand(text) + "\n")
            proc.stdin.flush()
            if text.startswith("!"):
                continue
            calls += 1
            if kind == "ok":
                previous = answer
            call = text.split()[0]
            out = answer_line()
            kind, _, rest = out.partition(" ")
            answer = json.loads(rest) if kind in ("ok", "error") else rest
        proc.stdin.close()
        proc.wait(timeout=120)

    for f in failures:
        print("BAŞARISIZ " + f)
    print(f"{calls} calls, {len(failures)} failed checks")
    return 1 if failures else 0


def run_check(check, kind, answer, previous, remembered, folder):
    head, _, rest = check.partition(" ")
    if head == "#=":
        key, _, want = rest.partition(" ")
        if kind != "ok":
            return f"yanıt bir hata: {answer!r}"
        got = value_at(answer, key)
        expected = json.loads(want)
        return None if got == expected else f"{key} = {json.dumps(got, ensure_ascii=False)}, beklenen {want}"
    if head == "#!":
        expected = json.loads(rest)
        if kind != "error":
            return f"hata beklenirken yanıt geldi: {json.dumps(answer, ensure_ascii=False)[:200]}"
        return None if answer == expected else f"hata {answer!r}, beklenen {expected!r}"
    if head in ("#same", "#differs"):
        if kind != "ok" or previous is None:
            return "karşılaştırılacak iki yanıt yok"
        same = value_at(answer, rest) == value_at(previous, rest)
        if head == "#same" and not same:
            return f"{rest} değişti: {value_at(previous, rest)} → {value_at(answer, rest)}"
        if head == "#differs" and same:
            return f"{rest} değişmedi: {value_at(answer, rest)}"
        return None
    if head == "#set":
        name, _, key = rest.partition(" ")
        remembered[name] = value_at(answer, key)
        return None
    if head == "#xpath":
        name, xpath, want = rest.split(" ", 2)
        result = xmllint(["--xpath", xpath], content_xml(folder, name))
        got = result.stdout.decode("utf-8").removesuffix("\n")
        if result.returncode != 0:
            got = "(xmllint: " + result.stderr.decode("utf-8").strip() + ")"
        # A JSON string is compared exactly; bare text without the blanks
        # and line feeds around it.
        exact = want.startswith('"')
        same = got == json.loads(want) if exact else got.strip() == want
        return None if same else f"{xpath} = {got!r}, beklenen {want}"
    if head == "#wellformed":
        result = xmllint(["--noout"], content_xml(folder, rest))
        return None if result.returncode == 0 else "xmllint: " + result.stderr.decode("utf-8")
    if head == "#samexml":
        a, b = rest.split()
        return None if content_xml(folder, a) == content_xml(folder, b) else f"{a} ile {b} farklı"
    return f"bilinmeyen denetim {head}"


if __name__ == "__main__":
    sys.exit(main())
