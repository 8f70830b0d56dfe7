#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0 OR MIT
"""Turns the code blocks of a Markdown file into programs.

    extract_readme.py README.md OUTDIR

Every fenced block whose info string is c, cpp (c++) or python (py) belongs
to a program; shell and unmarked blocks are left alone. The blocks of one
section (a heading of any level) make one program per language, joined in
order. A comment `<!-- program: NAME -->` on the lines just before a block
puts that block in program NAME instead, so blocks of several sections can
join and one section can hold several programs.

C and C++ programs: the #include lines of all blocks go first, once each.
When no block defines main, the rest of the lines become the body of
main(), which returns 0 when it reaches its end; a block may return a
nonzero status to fail. Python programs are the blocks as written.

Writes OUTDIR/NAME.c, NAME.cpp or NAME.py (only when the text changed, so
that nothing rebuilds needlessly), and prints one line per program,
"LANGUAGE NAME FILE", for the build to read.
"""
import os
import re
import sys

LANGUAGES = {"c": "c", "cpp": "cpp", "c++": "cpp", "python": "py", "py": "py"}
FENCE = re.compile(r"^(```+|~~~+)\s*([^\s`]*)")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")
PROGRAM = re.compile(r"^<!--\s*program:\s*([A-Za-z0-9_-]+)\s*-->\s*$")
MAIN = re.compile(r"\bmain\s*\(")


def slug(text):
    words = re.sub(r"[^a-z0-9]+", "_", text.lower()).strip("_")
    return words or "top"


def blocks(lines):
    """(program name or None, section, language, first line, code) per block."""
    section, pending, i = "top", None, 0
    while i < len(lines):
        line = lines[i]
        fence = FENCE.match(line)
        if fence:
            marker, info = fence.group(1), fence.group(2).lower()
            start, body = i + 1, []
            i += 1
            while i < len(lines) and not lines[i].startswith(marker):
                body.append(lines[i])
                i += 1
            if i == len(lines):
                sys.exit(f"line {start}: a code block is never closed")
            if info in LANGUAGES:
                yield pending, section, LANGUAGES[info], start, body
            pending = None
        else:
            heading = HEADING.match(line)
            named = PROGRAM.match(line.strip())
            if heading:
                section, pending = slug(heading.group(1)), None
            elif named:
                pending = named.group(1)
            elif line.strip():
                pending = None
        i += 1


def c_program(parts, language, source):
    includes, body = [], []
    for start, code in parts:
        body.append(f'#line {start + 1} "{source}"')
        for line in code:
            if line.lstrip().startswith("#include"):
                if line.strip() not in includes:
                    includes.append(line.strip())
                body.append("")  # keeps the #line numbering true
            else:
                body.append(line)
    if any(MAIN.search(line) for line in body):
        return "\n".join(includes + body) + "\n"
    signature = "int main(void)" if language == "c" else "int main()"
    indented = [("    " + line if line and not line.startswith("#") else line) for line in body]
    return "\n".join(includes + ["", signature + " {"] + indented + ["    return 0;", "}"]) + "\n"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    readme, outdir = sys.argv[1], sys.argv[2]
    with open(readme, encoding="utf-8") as f:
        lines = f.read().splitlines()
    programs = {}
    for name, section, language, start, code in blocks(lines):
        key = (name or f"{section}_{language}", language)
        programs.setdefault(key, []).append((start, code))
    os.makedirs(outdir, exist_ok=True)
    source = os.path.abspath(readme).replace("\\", "/")
    for (name, language), parts in programs.items():
        if language == "py":
            text = "\n\n".join("\n".join(code) for _, code in parts) + "\n"
        else:
            text = c_program(parts, language, source)
        path = os.path.join(outdir, f"{name}.{language}")
        old = None
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                old = f.read()
        if old != text:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        print(language, name, path)


if __name__ == "__main__":
    main()
