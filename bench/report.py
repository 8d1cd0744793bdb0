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
        if re.fullmatch(pattern + r"(/min_time:[\d.]+)?(/iterations:\d+)?(/repeats:\d+)?(/manual_time)?(/real_time)?", name):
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

    def linear_row(figure, pattern, sizes, limit=2.0):
        """The cost per item at each size against the cost per item at the smallest size."""
        entries = [(n, find(results, pattern.format(n))) for n in sizes]
        if any(e is None for _, e in entries):
            rows.append((figure, "not run", "", "", f"linear in N (<= {limit:g}x)", ""))
            return
        per = [(n, e["seconds"] / n) for n, e in entries]
        worst = max(p for _, p in per[1:]) / per[0][1]
        rows.append((figure, " / ".join(f"{p * 1e9:.0f}" for _, p in per) + " ns", f"N={sizes[0]:,}..{sizes[-1]:,}",
                     f"{worst:.2f}x", f"linear in N (<= {limit:g}x)", "yes" if worst <= limit else "NO"))

    sizes = (1000, 10000, 100000)
    # The registry functions on a real Wine system.reg (N values added to its Run key; 0 is the
    # file as wineboot wrote it).
    ratio_row("First open of the Run key after the file changed, real prefix (vs reading the file once)",
              "BM_FirstOpenChangedFile/0", "BM_ReadFileOnce/0", "<= 3x", 3.0)
    ratio_row("  the same (vs read + search for the Run key's line)", "BM_FirstOpenChangedFile/0",
              "BM_FloorSearch/0", "", None)
    ratio_row("Run key listing, real prefix, file changed (vs read + walk recording every key line)",
              "BM_ListRunKeyChangedFile/0", "BM_FloorWalk/0", "<= 3x", 3.0)
    for n in sizes:
        ratio_row(f"Run key listing, N={n:,}, parse kept (vs read + walk recording every key line)",
                  f"BM_ListRunKey/{n}", f"BM_FloorWalk/{n}", "<= 3x", 3.0)
    ratio_row("  the same, N=100,000, the file's part alone: values and conversions without handles",
              "BM_ListRunKeyFileAlone/100000", "BM_FloorWalk/100000", "", None)
    for n in sizes:
        ratio_row(f"Run key listing, N={n:,}, file changed (vs read + walk recording every key line)",
                  f"BM_ListRunKeyChangedFile/{n}", f"BM_FloorWalk/{n}", "", None)
    linear_row("Run key listing, parse kept, cost per value", "BM_ListRunKey/{}", sizes)
    linear_row("Run key listing, file changed, cost per value", "BM_ListRunKeyChangedFile/{}", sizes)
    linear_row("First open after a change, cost per value", "BM_FirstOpenChangedFile/{}", sizes)
    ratio_row("RegSetValueExA, one changed value (vs copying the file with fsync and rename)",
              "BM_SetValue", "BM_CopyFileDurably/0", "<= 2x", 2.0)
    for k in (10, 100, 1000):
        ratio_row(f"Remove {k:,} of 100,000 values through one handle (vs one durable copy of that file)",
                  f"BM_RemoveValues/{k}", "BM_CopyFileDurably/100000", "<= 2x", 2.0)
    small, large = find(results, "BM_RemoveValues/10"), find(results, "BM_RemoveValues/1000")
    if small and large:
        marginal = (large["seconds"] - small["seconds"]) / 990
        copy = find(results, "BM_CopyFileDurably/100000")
        rows.append(("  each further removed value (K=10..1,000), vs the copy", f"{marginal * 1e6:.1f} us",
                     seconds(copy["seconds"]) if copy else "-",
                     f"{marginal / copy['seconds']:.4f}x" if copy else "", "O(1): < 0.01x",
                     "yes" if copy and marginal / copy["seconds"] < 0.01 else "NO"))

    # The file functions.
    for n in (1000, 100000):
        ratio_row(f"FindFirstFileA/FindNextFileA, {n:,} files (vs a readdir loop)",
                  f"FindFirstNext/{n}", f"Readdir/{n}", "<= 1.5x" if n == 100000 else "", 1.5 if n == 100000 else None)
    # The readdir loop does not stat: the loop that also fetches what each record reports, and the
    # processor time of all threads, which is what a search costs once no core is spare.
    ratio_row("  the same, 100,000 files (vs readdir + fstatat of each entry, one thread)",
              "FindFirstNext/100000", "ReaddirStat/100000", "", None)
    ours, base = find(results, "FindFirstNext/100000"), find(results, "ReaddirStat/100000")
    if ours and base and "process_ms" in ours and "process_ms" in base:
        rows.append(("  processor time of all its threads (vs readdir + fstatat of each entry)",
                     seconds(ours["process_ms"] * 1e-3), seconds(base["process_ms"] * 1e-3),
                     f"{ours['process_ms'] / base['process_ms']:.2f}x", "", ""))

    # The program list.
    for n in sizes:
        ratio_row(f"Click \"Registry\" -> rows painted, N={n:,} (vs a Qt list over the same rows kept in a vector)",
                  f"ClickRegistry/{n}", f"QtClick/{n}", "<= 2x", 2.0)
    for n in sizes:
        ratio_row(f"ShowCategory(\"Registry\"), N={n:,}, file changed (vs read + walk recording every key line)",
                  f"ListRunKeyChangedFile/{n}", f"FloorWalk/{n}", "", None)
        ratio_row(f"ShowCategory(\"Registry\"), N={n:,}, parse kept (vs read + search for the Run key's line)",
                  f"ListRunKey/{n}", f"FloorSearch/{n}", "", None)
    linear_row("ShowCategory(\"Registry\"), parse kept, cost per row", "ListRunKey/{}", sizes)
    linear_row("ShowCategory(\"Registry\"), file changed, cost per row", "ListRunKeyChangedFile/{}", sizes)
    linear_row("ShowCategory(\"Startup\"), cost per row", "ListStartupFolder/{}", sizes)
    for n in (1000, 100000):
        last = n == 100000
        ratio_row(f"ShowCategory(\"Startup\"), N={n:,} (vs the raw FindFirstFileA loop)", f"ListStartupFolder/{n}",
                  f"RawStartupFolder/{n}", "<= 2x" if last else "", 2.0 if last else None)
    for category, name in (("Registry", "ListRunKey/100000"), ("Startup", "ListStartupFolder/100000")):
        entry = find(results, name)
        per_row = entry.get("heap_per_row") if entry else None
        rows.append((f"heap per row, {category}, N=100,000", "not run" if per_row is None else f"{per_row:.0f} B",
                     "", "", "< 200 B", "" if per_row is None else ("yes" if per_row < 200 else "NO")))

    # The commands on a real Wine system.reg.
    ratio_row("Add to the Run key, whole command (vs copy, fsync, rename)", "BM_AddToRegistry", "BM_CopyFlushRename",
              "", None)
    ratio_row("Remove of one row, whole command (vs copy, fsync, rename)", "BM_RemoveOneRow", "BM_CopyFlushRename",
              "", None)
    ratio_row("Add without its widgets: open, set, close, refill", "BM_AddStore", "BM_CopyFlushRename", "<= 2x", 2.0)
    ratio_row("Remove without its widgets: open, delete, close, refill", "BM_RemoveStore", "BM_CopyFlushRename",
              "<= 2x", 2.0)
    for k in (100, 1000):
        ratio_row(f"Remove of {k:,} of 100,000 rows, Yes -> list repainted (vs one durable copy of that file from memory)",
                  f"BM_RemoveOfManyRows/{k}", "BM_WriteKeptFile", "<= 2x", 2.0)
    ratio_row("  Add's file dialog alone", "BM_AddFileDialog", "BM_CopyFlushRename", "", None)

    # Start-up on a real prefix, from the medians that the start-up benchmark prints.
    text = ""
    try:
        with open(os.path.join(folder, "startup_bench.txt")) as f:
            text = f.read()
    except OSError:
        pass
    starts = {m.group(1): [float(g) for g in m.groups()[1:]] for m in re.finditer(
        r"startup (\S+): pellomarch ([\d.]+) ms ([\d.]+) KB, baseline ([\d.]+) ms ([\d.]+) KB", text)}

    def start_row(figure, case, goal, limit):
        if case not in starts:
            rows.append((figure, "not run", "", "", goal, ""))
            return None
        ours, _, base, _ = starts[case]
        ratio = ours / base
        rows.append((figure, seconds(ours / 1e3), seconds(base / 1e3), f"{ratio:.2f}x", goal,
                     "" if limit is None else ("yes" if ratio <= limit else "NO")))
        return starts[case]

    def memory_row(figure, case, goal, limit):
        _, ours_kb, _, base_kb = starts[case]
        rows.append((figure, f"{ours_kb / 1024:.1f} MB", f"{base_kb / 1024:.1f} MB", f"{ours_kb / base_kb:.2f}x", goal,
                     "yes" if ours_kb / base_kb <= limit else "NO"))

    for n, goal, limit in ((5, "<= 1.3x", 1.3), (100000, "<= 2x", 2.0), (1000000, "<= 1.5x", 1.5)):
        found = start_row(f"Start -> Run-key rows painted, real prefix, {n:,} rows (vs a Qt window with the same rows)",
                          f"N={n}", goal, limit)
        if found and n == 100000:
            memory_row(f"  resident memory then, {n:,} rows", f"N={n}", "<= 1.5x", 1.5)
    if start_row("Start with a 200 MB system.reg, 5 rows (vs the Qt window with the 5 rows)", "large-file", "", None):
        memory_row("  resident memory then, 200 MB system.reg", "large-file", "<= 1.5x", 1.5)
    if "a start that changed nothing wrote system.reg" in text:
        rows.append(("A start that changes nothing writes nothing", "NO: system.reg was written", "", "", "", "NO"))

    # A real prefix with its Wine server running for both sides.
    start_row("Server running: start -> Run-key rows painted, 5 rows (vs one `wine reg query`)", "server",
              "<= 1.5x", 1.5)
    ratio_row("Server running: pellomarch-cli list (vs one `wine reg query` of the Run key)", "peers/cli_list",
              "peers/wine_reg_query", "<= 1.5x", 1.5)
    for command in ("add", "disable", "enable", "remove"):
        ratio_row(f"Server running: pellomarch-cli {command} (vs one `wine reg add`)", f"peers/cli_{command}",
                  "peers/wine_reg_add", "<= 1.5x", 1.5)
    ratio_row("Server running: the window's Add, Return -> list repainted (vs one `wine reg add`)", "peers/window_add",
              "peers/wine_reg_add", "<= 1.5x", 1.5)

    # The command line on real wineboot prefixes: a whole process each.
    ratio_row("pellomarch-cli list, one prefix (vs `cat system.reg user.reg`)", "cli/list_one_prefix",
              "cli/cat_registry_files", "<= 3x", 3.0)
    ratio_row("pellomarch-cli list --all, 50 prefixes (vs one `cat` of their 100 registry files)", "cli/list_all_50",
              "cli/cat_all_50", "<= 3x", 3.0)
    for n in (100000, 1000000):
        ratio_row(f"pellomarch-cli list, {n:,} values (vs a plain scan of the files' lines)", f"cli/list_values/{n}",
                  f"cli/plain_scan/{n}", "<= 5x", 5.0)
    # Several entries in one command where the command line takes them, else one command each.
    in_one = any(re.match(r"cli/\w+_in_one/", name) for name in results)
    how, suffix = ("in_one", "one command") if in_one else ("as_commands", "{k:,} commands, one entry each")
    for command in ("disable", "enable", "remove"):
        for k in (100, 1000):
            ratio_row(f"pellomarch-cli {command} of {k:,} of 100,000 values, {suffix.format(k=k)} (vs one durable copy)",
                      f"cli/{command}_{how}/{k}", "cli/copy_durably", "<= 2x", 2.0)
    # An offline Windows installation's 100 MB SOFTWARE hive.
    ratio_row("Offline Windows: pellomarch-cli list of a 100 MB hive (vs `hivexget` of its Run key)",
              "BM_CliListHive", "BM_HivexgetRunKeyProcess", "<= 1.0x", 1.0)
    ratio_row("Offline Windows: one Add to a 100 MB hive (vs copying it with a flush and a rename)",
              "BM_HiveAdd", "BM_CopyHiveDurably", "<= 2x", 2.0)

    # Ansible over machines on loopback addresses: one play, the default five forks.
    for n in (20, 50):
        ratio_row(f"Ansible play over {n} machines, one pellomarch.wine.startup change each (vs the same play with ansible.builtin.ping)",
                  f"fleet/startup_play/{n}", f"fleet/ping_play/{n}", "<= 1.5x", 1.5)
    plays = [find(results, f"fleet/{play}/{n}") for play in ("startup_play", "ping_play") for n in (20, 50)]
    if all(plays):
        ours20, ours50, ping20, ping50 = (p["seconds"] for p in plays)
        each, ping_each = (ours50 - ours20) / 30, (ping50 - ping20) / 30
        rows.append(("  each further machine, 20 -> 50 (vs ping's)", seconds(each), seconds(ping_each),
                     f"{each / ping_each:.2f}x" if ping_each > 0 else "-", "", ""))
        growth = (ours50 / 50) / (ours20 / 20)
        rows.append(("  time per machine, at 50 machines against at 20", seconds(ours50 / 50), seconds(ours20 / 20),
                     f"{growth:.2f}x", "linear: <= 1.2x", "yes" if growth <= 1.2 else "NO"))
        cli, fork = plays[1].get("cli_seconds_per_host", 0), ours50 * 5 / 50
        rows.append(("  pellomarch-cli's own time per machine, 50 machines (vs a fork's time per machine: play x 5 / 50)",
                     seconds(cli), seconds(fork), f"{cli / fork:.2f}x", "", ""))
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
