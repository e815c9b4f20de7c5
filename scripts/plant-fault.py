#!/usr/bin/env python3
"""Plants one fault (a scripts/faults/*.fault file) in a source tree, or checks that it can be.

A fault file is a line "what: ..." (one line saying the mistake), optional lines such as
"after-merge: ...", and then one or more edits:

    @@ file src/engine/send/SendRule.cpp
    @@ find
    <the exact lines as they stand in the file>
    @@ replace
    <the lines the mistake puts there>

Each find text must stand exactly once in its file; when the code moved and it does not, the
fault is reported as not planted (it needs re-pointing) and nothing is written. A line
"@@ variant" starts another way to plant the same mistake (the code as it stands elsewhere, on
another branch, or after a change): the first variant whose find texts all stand is planted.

    plant-fault.py TREE FAULT            plant it (exit 2: not plantable)
    plant-fault.py --check TREE FAULT    only check that it can be planted
    plant-fault.py --what FAULT          print its "what" line
"""
import sys


def parse(path):
    header, variants, current, section = {}, [[]], None, None
    with open(path, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            if line.strip() == "@@ variant":
                variants.append([])
                current, section = None, None
            elif line.startswith("@@ file "):
                current = {"file": line[len("@@ file "):].strip(), "find": [], "replace": []}
                variants[-1].append(current)
                section = None
            elif line.strip() in ("@@ find", "@@ replace"):
                if current is None:
                    raise SystemExit(f"{path}: '{line.strip()}' before '@@ file'")
                section = line.strip()[3:]
            elif section is not None:
                current[section].append(line)
            elif ":" in line:
                key, value = line.split(":", 1)
                header[key.strip()] = value.strip()
    for edits in variants:
        if not edits:
            raise SystemExit(f"{path}: a variant with no edits")
        for edit in edits:
            for part in ("find", "replace"):
                while edit[part] and edit[part][-1] == "":
                    edit[part].pop()
                edit[part] = "\n".join(edit[part]) + "\n"
    return header, variants


def planted(tree, edits):
    """The files' new contents, or the problems that keep the edits from applying."""
    contents, problems = {}, []
    for edit in edits:
        path = f"{tree}/{edit['file']}"
        if path not in contents:
            try:
                with open(path, encoding="utf-8") as f:
                    contents[path] = f.read()
            except OSError as e:
                problems.append(f"{edit['file']}: {e.strerror}")
                continue
        found = contents[path].count(edit["find"])
        if found != 1:
            first = edit["find"].strip().split("\n")[0].strip()
            problems.append(f"{edit['file']}: the text to replace stands {found} times ({first!r}...)")
            continue
        contents[path] = contents[path].replace(edit["find"], edit["replace"])
    return contents, problems


def main(argv):
    if len(argv) == 2 and argv[0] == "--what":
        print(parse(argv[1])[0].get("what", argv[1]))
        return 0
    check = argv[:1] == ["--check"]
    if check:
        argv = argv[1:]
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 64
    tree, fault = argv
    _, variants = parse(fault)
    problems = []
    for number, edits in enumerate(variants, 1):
        contents, trouble = planted(tree, edits)
        if not trouble:
            if not check:
                for path, text in contents.items():
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(text)
            if len(variants) > 1:
                print(f"variant {number}")
            return 0
        problems += [f"variant {number}: {t}" if len(variants) > 1 else t for t in trouble]
    for p in problems:
        print(p, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
