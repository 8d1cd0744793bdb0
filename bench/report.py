#!/usr/bin/env python3
"""Prints the benchmarks' one table from the JSON results of one bench/run: each figure, our cost,
its baseline's cost measured in the same run, their ratio, and the goal the figure was set. A row
whose benchmark did not run says so. A cost is the wall time of one operation (of one whole process
for the peers): the median of the repetitions that bench/run asks for."""
import json
import os
import re
import sys

UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def load(folder):
    results = {}
    for name in os.listdir(folder):
        if not name.endswith(".json"):
            continue
        try:
            with open(os.path.join(folder, name)) as f:
                data = json.load(f)
        except (OSError, ValueError):
            continue
        # With repetitions the median of them stands for the figure; it follows its runs.
        for b in data.get("benchmarks", []):
            if b.get("error_occurred"):
                continue
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") != "median":
                    continue
                name = b["run_name"]
            else:
                name = b["name"]
            entry = dict(b)
            entry["seconds"] = b["real_time"] * UNITS[b.get("time_unit", "ns")]
            results[name] = entry
    return results


def find(results, pattern):
    """The one result whose name matches the pattern (iteration and time suffixes aside)."""
    for name, entry in results.items():
        if re.fullmatch(pattern + r"(/iterations:\d+)?(/manual_time)?(/real_time)?", name):
            return entry
    return None


def seconds(text):
    return "-" if text is None else (f"{text * 1e3:.3f} ms" if text < 10 else f"{text:.2f} s")


def main():
    folder = sys.argv[1]
    results = load(folder)
    rows = []

    def ratio_row(figure, ours_pattern, base_pattern, goal, limit):
        ours, base = find(results, ours_pattern), find(results, base_pattern)
        if not ours or not base:
            rows.append((figure, "not run", "", "", goal, ""))
            return
        ratio = ours["seconds"] / base["seconds"]
        met = "" if limit is None else ("yes" if ratio <= limit else "NO")
        rows.append((figure, seconds(ours["seconds"]), seconds(base["seconds"]), f"{ratio:.2f}x", goal, met))

    # The registry functions on a real Wine system.reg.
    for n, goal, limit in ((10, "<= 3x", 3.0), (1000, "linear in N", None), (100000, "linear in N", None)):
        ratio_row(f"Run key listing, N={n:,}, file changed (vs reading the file once)",
                  f"BM_ListRunKeyChangedFile/{n}", f"BM_ReadFileOnce/{n}", goal, limit)
        ratio_row(f"Run key listing, N={n:,}, parse kept (vs reading the file once)",
                  f"BM_ListRunKey/{n}", f"BM_ReadFileOnce/{n}", goal, limit)
    # Linear in N: the cost of one value at N=100,000 against one value at N=1,000 (a fixed cost such
    # as the parse of the whole file makes the small N dearer per value).
    for variant, name in (("file changed", "BM_ListRunKeyChangedFile"), ("parse kept", "BM_ListRunKey")):
        small, large = find(results, f"{name}/1000"), find(results, f"{name}/100000")
        figure = f"Run key listing, {variant}, cost per value at N=100,000 (vs at N=1,000)"
        if not small or not large:
            rows.append((figure, "not run", "", "", "linear in N", ""))
            continue
        per_small, per_large = small["seconds"] / 1000, large["seconds"] / 100000
        growth = per_large / per_small
        rows.append((figure, f"{per_large * 1e9:.0f} ns", f"{per_small * 1e9:.0f} ns", f"{growth:.2f}x",
                     "linear in N (<= 2x)", "yes" if growth <= 2.0 else "NO"))
    ratio_row("RegSetValueExA, one value (vs copying the file with fsync and rename)",
              "BM_SetValue", "BM_CopyFileDurably", "<= 2x", 2.0)

    # The file functions.
    for n in (1000, 100000):
        ratio_row(f"FindFirstFileA/FindNextFileA, {n:,} files (vs a readdir loop)",
                  f"FindFirstNext/{n}", f"Readdir/{n}", "<= 1.5x" if n == 100000 else "", 1.5 if n == 100000 else None)

    # The program list.
    for n in (1000, 100000):
        last = n == 100000
        ratio_row(f"ShowCategory(\"Registry\"), N={n:,} (vs the raw RegEnumValueA loop)", f"ListRunKey/{n}",
                  f"RawRunKey/{n}", "<= 2x" if last else "", 2.0 if last else None)
        ratio_row(f"ShowCategory(\"Startup\"), N={n:,} (vs the raw FindFirstFileA loop)", f"ListStartupFolder/{n}",
                  f"RawStartupFolder/{n}", "<= 2x" if last else "", 2.0 if last else None)
    for category, name in (("Registry", "ListRunKey/100000"), ("Startup", "ListStartupFolder/100000")):
        entry = find(results, name)
        per_row = entry.get("heap_per_row") if entry else None
        rows.append((f"heap per row, {category}, N=100,000", "not run" if per_row is None else f"{per_row:.0f} B",
                     "", "", "< 200 B", "" if per_row is None else ("yes" if per_row < 200 else "NO")))

    # The commands on a real Wine system.reg.
    ratio_row("Add to the Run key, whole command (vs copy, fsync, rename)", "BM_AddToRegistry", "BM_CopyFlushRename",
              "<= 2x", 2.0)
    ratio_row("Remove of one row, whole command (vs copy, fsync, rename)", "BM_RemoveOneRow", "BM_CopyFlushRename",
              "<= 2x", 2.0)
    ratio_row("  Add without its widgets: open, set, close, refill", "BM_AddStore", "BM_CopyFlushRename", "", None)
    ratio_row("  Remove without its widgets: open, delete, close, refill", "BM_RemoveStore", "BM_CopyFlushRename", "", None)
    ratio_row("  Add's file dialog alone", "BM_AddFileDialog", "BM_CopyFlushRename", "", None)

    # Start-up, from the medians that the start-up benchmark prints.
    startup = None
    try:
        with open(os.path.join(folder, "startup_bench.txt")) as f:
            startup = re.search(r"pellomarch ([\d.]+) ms, baseline ([\d.]+) ms", f.read())
    except OSError:
        pass
    if startup:
        ours, base = float(startup.group(1)) / 1e3, float(startup.group(2)) / 1e3
        rows.append(("Start to first paint, median of 20 (vs an empty Qt main window)", seconds(ours), seconds(base),
                     f"{ours / base:.2f}x", "<= 1.5x", "yes" if ours / base <= 1.5 else "NO"))
    else:
        rows.append(("Start to first paint, median of 20 (vs an empty Qt main window)", "not run", "", "", "<= 1.5x", ""))

    # Peers on the same Wine prefix: a whole process each.
    ratio_row("Peer: list the Run key, our process (vs `wine reg query`)", "peers/our_list_process",
              "peers/wine_reg_query", "peer, no goal", None)
    ratio_row("Peer: set one value, our process (vs `wine reg add`)", "peers/our_set_process",
              "peers/wine_reg_add", "peer, no goal", None)

    # The command line on real wineboot prefixes: a whole process each.
    ratio_row("pellomarch-cli list, one prefix (vs `cat system.reg user.reg`)", "cli/list_one_prefix",
              "cli/cat_registry_files", "<= 3x", 3.0)
    ratio_row("pellomarch-cli list --all, 50 prefixes (vs 50 runs of list of one)", "cli/list_all_50",
              "cli/list_each_of_50", "< 1x", 0.999)

    header = ("Figure", "Ours", "Baseline", "Ratio", "Goal", "Met")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    line = "  ".join("{:<%d}" % w for w in widths)
    print(line.format(*header))
    print("  ".join("-" * w for w in widths))
    for row in rows:
        print(line.format(*row))
    missed = sum(1 for r in rows if r[5] == "NO")
    skipped = sum(1 for r in rows if r[1] == "not run")
    print(f"\n{missed} figure(s) miss their goal; {skipped} not run.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
