#!/usr/bin/env python3
"""使用说明.txt of the Windows packages, from packaging/windows-notes.txt.in.

  notes.py render <template> <out> zip|msi <version> <service address>
      the text for the portable zip or the installer, in code page 936 with CR LF, as Notepad
      of a Chinese Windows reads it
  notes.py check-options <template> <varnel-batch program>
      the template's varnel-batch lines against the program's --help: the same options with
      the same value names, the same files

In the template, lines starting with "#" are left out and "[zip]" or "[msi]" lines go only
into that package.
"""
import re
import subprocess
import sys


def render(template, out, variant, version, service):
    lines = []
    for line in open(template, encoding="utf-8").read().splitlines():
        if line.startswith("#"):
            continue
        tag = re.match(r"\[(zip|msi)\]", line)
        if tag:
            if tag.group(1) != variant:
                continue
            line = line[tag.end():]
        lines.append(line.replace("@VERSION@", version).replace("@SERVICE@", service))
    with open(out, "wb") as file:
        file.write("".join(line + "\r\n" for line in lines).encode("cp936"))


def synopsis(template):
    """The option → value name pairs, the files and the --export line of the template's
    "  varnel-batch [" lines (up to the files that end them)."""
    text = open(template, encoding="utf-8").read().splitlines()
    start = next(i for i, line in enumerate(text) if line.startswith("  varnel-batch ["))
    words = []
    i = start
    while True:
        words.append(text[i].strip().removeprefix("varnel-batch "))
        if not text[i].rstrip().endswith("]"):
            break
        i += 1
    joined = " ".join(words)
    options = {}
    for group in re.findall(r"\[([^]]*)\]", joined):
        for alternative in group.split(" | "):
            name, _, value = alternative.strip().partition(" ")
            options[name] = value
    files = re.sub(r"\[[^]]*\]", "", joined).split()
    export = text[i + 1].strip()
    return options, files, export


def help_options(help_text):
    """The option → value name pairs of the help's option list, its files and --export line."""
    lines = help_text.splitlines()
    usage = [line.split("varnel-batch", 1)[1].split() for line in lines if "varnel-batch " in line][:2]
    options = {}
    for line in lines:
        match = re.match(r"  (?:-\w, )?(--[a-z-]+)(?: (\S+))?", line)
        if match:
            options[match.group(1)] = match.group(2) or ""
    return options, usage[0][1:], "varnel-batch " + " ".join(usage[1])


def check_options(template, program):
    help_text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    wanted, wanted_files, wanted_export = help_options(help_text)
    for name in ("--help", "--version", "--export"):
        wanted.pop(name, None)
    options, files, export = synopsis(template)
    problems = []
    for name, value in wanted.items():
        if name not in options:
            problems.append("%s is not in the template" % name)
        elif options[name] != value:
            problems.append("%s: the template says \"%s\", --help \"%s\"" % (name, options[name], value))
    problems += ["%s is not an option of --help" % name for name in options if name not in wanted]
    if files != wanted_files:
        problems.append("files: the template says %s, --help %s" % (files, wanted_files))
    if export != wanted_export:
        problems.append("the --export line: the template says \"%s\", --help \"%s\"" % (export, wanted_export))
    print("\n".join(problems) or "%d options, as --help lists them" % len(options))
    return 1 if problems else 0


def main(argv):
    if len(argv) == 7 and argv[1] == "render" and argv[4] in ("zip", "msi"):
        render(*argv[2:])
        return 0
    if len(argv) == 4 and argv[1] == "check-options":
        return check_options(argv[2], argv[3])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
