#!/usr/bin/env python3
"""Whole-run figures of korvex-cli, measured in one run on this machine:

- PDF export of the 2,000-page typical archive (on one thread and with --threads 2) against
  libharu and cairo drawing the same pages from memory, and against deflating Korvex's own
  content streams alone (the floor);
- `render` per A4 page at 96 dpi including the PNG file;
- peak memory of a 10,000-page export against a 100-page export, at 1, 2 and 4 threads;
- `-j 2` against `-j 1` over 200 files of 10 pages, and against two independent processes on
  100 files each (what two cores of the machine give at best).

Each figure is the best of several runs, as wall time and as CPU time (user + system); on a
machine that others share, CPU time is the steadier of the two.

    bench/compare_peers/compare_peers.py [BUILD_FOLDER] [--rounds N] [--keep FOLDER]
"""

import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time


def run(command, cwd=None):
    """Runs the command; (wall seconds, cpu seconds)."""
    start = time.monotonic()
    process = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    errors = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(command)} ist fehlgeschlagen:\n{errors}")
    return wall, usage.ru_utime + usage.ru_stime


def run_together(commands):
    """Starts the commands at once and waits for all; (wall seconds, cpu seconds of all)."""
    start = time.monotonic()
    processes = [subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                 for command in commands]
    cpu = 0.0
    for command, process in zip(commands, processes):
        _, status, usage = os.wait4(process.pid, 0)
        cpu += usage.ru_utime + usage.ru_stime
        errors = process.stderr.read().decode(errors="replace")
        process.stderr.close()
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"{' '.join(command)} ist fehlgeschlagen:\n{errors}")
    return time.monotonic() - start, cpu


def summary(results):
    """(best wall, best cpu, worst wall): the worst shows how loaded the machine was."""
    return min(r[0] for r in results), min(r[1] for r in results), max(r[0] for r in results)


def best(command, rounds, cwd=None):
    return summary([run(command, cwd) for _ in range(rounds)])


def alternating(commands, rounds, before_each=None):
    """The commands that a ratio compares, run in turn round by round, so that a slow phase of
    a shared machine hits all of them alike rather than only the one that ran during it."""
    results = [[] for _ in commands]
    for _ in range(rounds):
        for index, command in enumerate(commands):
            if before_each:
                before_each()
            # A tuple of commands runs at once (independent processes side by side).
            results[index].append(run_together(command) if isinstance(command, tuple)
                                  else run(command))
    return [summary(r) for r in results]


def tool(build, path):
    full = os.path.join(build, path)
    if not os.access(full, os.X_OK):
        sys.exit(f"{full} fehlt: mit -DKORVEX_BENCH=ON bauen (die Vergleichsprogramme brauchen "
                 "libhpdf-dev und libcairo2-dev).")
    return full


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--keep", help="Arbeitsordner behalten (sonst ein temporärer)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    cli = tool(build, "src/cli/korvex-cli")
    typical = tool(build, "bench/compare_peers/korvex-bench-typical")
    floor = tool(build, "bench/compare_peers/korvex-bench-deflate-floor")
    libharu = tool(build, "bench/compare_peers/peer-libharu")
    cairo = tool(build, "bench/compare_peers/peer-cairo")
    peak = tool(build, "bench/compare_peers/korvex-bench-peak-memory")
    work = args.keep or tempfile.mkdtemp(prefix="korvex-peers-")
    os.makedirs(work, exist_ok=True)
    rounds = args.rounds

    def archive(name, pages):
        path = os.path.join(work, name)
        if not os.path.exists(path):
            run([typical, path, str(pages)])
        return path

    print(f"Arbeitsordner {work}, bester von {rounds} Läufen; Wand- und CPU-Zeit in Sekunden")

    # PDF export against the peers.
    typical2000 = archive("typisch.raf", 2000)
    korvex, korvex2, haru, cairo_ = alternating(
        [[cli, "pdf", "--quiet", "--threads", "1", "--out-dir", work, typical2000],
         [cli, "pdf", "--quiet", "--threads", "2", "--out-dir", work, typical2000],
         [libharu, os.path.join(work, "libharu.pdf")], [cairo, os.path.join(work, "cairo.pdf")]],
        rounds)
    floor_output = subprocess.run([floor, os.path.join(work, "typisch.pdf"), str(rounds)],
                                  check=True, capture_output=True, text=True).stdout
    floors = {}
    for line in floor_output.splitlines():
        parts = line.split()
        if len(parts) == 6 and parts[2] == "seconds":
            floors[(parts[0], int(parts[1]))] = (float(parts[3]), int(parts[5]))
    print(f"PDF 2.000 Seiten  Korvex  {korvex[0]:.3f} / {korvex[1]:.3f} "
          f"(Wand bis {korvex[2]:.3f})")
    print(f"  --threads 2     Korvex  {korvex2[0]:.3f} / {korvex2[1]:.3f} "
          f"(Wand bis {korvex2[2]:.3f})")
    print(f"                  libharu {haru[0]:.3f} / {haru[1]:.3f} (Wand bis {haru[2]:.3f})")
    print(f"                  cairo   {cairo_[0]:.3f} / {cairo_[1]:.3f} (Wand bis {cairo_[2]:.3f})")
    for (library, level), (seconds, size) in sorted(floors.items()):
        print(f"  Deflate allein  {library} Stufe {level}: CPU {seconds:.3f} s, {size} Bytes")
    own_floor = floors[("libdeflate", 6)][0]
    print(f"Korvex / libharu  {korvex[0] / haru[0]:.2f} (CPU {korvex[1] / haru[1]:.2f}; "
          "Ziel ≤ 0,35)")
    print(f"  --threads 2     {korvex2[0] / haru[0]:.2f} (Wandzeit; Ziel ≤ 0,22)")
    print(f"Korvex / cairo    {korvex[0] / cairo_[0]:.2f} (CPU {korvex[1] / cairo_[1]:.2f})")
    print(f"Korvex / Deflate  {korvex[1] / own_floor:.2f} (CPU gegen libdeflate Stufe 6; "
          "Ziel ≤ 4)")

    # Rendering.
    typical200 = archive("typisch200.raf", 200)
    pictures = os.path.join(work, "png")
    os.makedirs(pictures, exist_ok=True)
    render = best([cli, "render", "--quiet", "--out-dir", pictures, typical200], rounds)
    print(f"render 96 dpi     {render[0] / 200 * 1000:.1f} ms je Seite "
          f"(CPU {render[1] / 200 * 1000:.1f} ms, mit PNG-Datei und Programmstart)")

    # Peak memory, at every thread count. Measured by a small launcher: a child of this script
    # would count the script's own pages into its peak.
    def peak_kib(command):
        done = subprocess.run([peak] + command, check=True, capture_output=True, text=True)
        return int(done.stdout.split()[-1])

    for threads in ("1", "2", "4"):
        small = peak_kib([cli, "pdf", "--quiet", "--threads", threads, "--out-dir", work,
                          archive("klein.raf", 100)])
        large = peak_kib([cli, "pdf", "--quiet", "--threads", threads, "--out-dir", work,
                          archive("gross.raf", 10000)])
        print(f"Speicherspitze    --threads {threads}: 100 Seiten {small} KiB, 10.000 Seiten "
              f"{large} KiB ({large / small:.2f}×)")

    # Many files.
    batch = os.path.join(work, "stapel")
    os.makedirs(batch, exist_ok=True)
    ten = archive("zehn.raf", 10)
    files = []
    for i in range(200):
        path = os.path.join(batch, f"datei{i:03}.raf")
        if not os.path.exists(path):
            shutil.copyfile(ten, path)
        files.append(path)
    out = os.path.join(work, "stapel-pdf")

    # Every run writes into an empty folder, as a batch of new files does: replacing the files
    # of the round before makes ext4 write them out at the rename (auto_da_alloc), a cost that
    # varies with the disk's load and hits one process harder than two.
    def empty_out():
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)

    # -j 1 alone may use a second thread (--threads defaults to the cores), so the gain of
    # worker processes is measured against one process on one thread. Two independent processes
    # on half the files each show what two cores of this machine give at best: no batch can
    # share out the files with less.
    half = os.path.join(work, "stapel-pdf-2")

    def empty_both():
        empty_out()
        shutil.rmtree(half, ignore_errors=True)
        os.makedirs(half)

    one, one_threads, two, apart = alternating(
        [[cli, "pdf", "--quiet", "-j", "1", "--threads", "1", "--out-dir", out] + files,
         [cli, "pdf", "--quiet", "-j", "1", "--out-dir", out] + files,
         [cli, "pdf", "--quiet", "-j", "2", "--out-dir", out] + files,
         ([cli, "pdf", "--quiet", "-j", "1", "--threads", "1", "--out-dir", out] + files[:100],
          [cli, "pdf", "--quiet", "-j", "1", "--threads", "1", "--out-dir", half] + files[100:])],
        rounds, empty_both)
    print(f"200 × 10 Seiten   -j 1 --threads 1 {one[0]:.3f}, -j 2 {two[0]:.3f}: "
          f"{one[0] / two[0]:.2f}× schneller (Ziel ≥ 1,8); -j 1 mit --threads {one_threads[0]:.3f}")
    print(f"  zwei getrennte Prozesse je 100 Dateien {apart[0]:.3f}: {one[0] / apart[0]:.2f}× "
          "(was zwei Kerne dieses Rechners bestenfalls geben)")

    if not args.keep:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
