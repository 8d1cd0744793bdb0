#!/usr/bin/env python3
"""Reads memcheck's XML and fails on an invalid access anywhere, or on a use of uninitialised memory
or a definite leak that our own code makes: the innermost frame outside the C and C++ runtime is in
the program (our libraries are linked into it) or in our source tree. Prints one line per finding
and a summary."""
import os
import sys
import xml.etree.ElementTree as ET

INVALID = {"InvalidRead", "InvalidWrite", "InvalidFree", "MismatchedFree", "InvalidJump", "InvalidMemPool",
           "Overlap", "FishyValue"}
OURS_ONLY = {"UninitCondition", "UninitValue", "SyscallParam", "ClientCheck", "Leak_DefinitelyLost"}


def frames(error):
    for stack in error.findall("stack"):
        for frame in stack.findall("frame"):
            yield {child.tag: child.text or "" for child in frame}


RUNTIME = ("/libc.so", "/libc-", "/libstdc++.so", "/libm.so", "/ld-linux", "/vgpreload_", "/libgcc_s.so")


def ours(frame, program, sources):
    return os.path.realpath(frame.get("obj", "")) == program or frame.get("dir", "").startswith(sources)


def made_by_us(error, program, sources):
    """The first stack is where the error happened (for a leak: where the block was allocated)."""
    stack = error.find("stack")
    for frame in stack.findall("frame") if stack is not None else []:
        entry = {child.tag: child.text or "" for child in frame}
        if any(part in entry.get("obj", "") for part in RUNTIME):
            continue
        return ours(entry, program, sources)
    return False


def describe(error):
    where = next((f for f in frames(error) if f.get("fn")), {})
    text = error.findtext("what") or error.findtext("xwhat/text") or ""
    return f'{error.findtext("kind")}: {text} at {where.get("fn", "?")} ({where.get("file", where.get("obj", "?"))}:{where.get("line", "")})'


def main():
    report, program, sources = sys.argv[1], os.path.realpath(sys.argv[2]), sys.argv[3]
    root = ET.parse(report).getroot()
    findings, seen = [], {}
    for error in root.findall("error"):
        kind = error.findtext("kind")
        seen[kind] = seen.get(kind, 0) + 1
        if kind in INVALID or (kind in OURS_ONLY and made_by_us(error, program, sources)):
            findings.append(describe(error))
    for line in findings:
        print(line)
    print("memcheck: " + (", ".join(f"{k} {n}" for k, n in sorted(seen.items())) or "no errors")
          + f"; {len(findings)} from our code or invalid")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
