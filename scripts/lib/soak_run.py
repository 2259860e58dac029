"""Runs the player under an accelerated clock and samples it; the soak
script's second half, soak_check.py, judges what this leaves behind.

The player runs with libfaketime preloaded: its wall clock starts at --start
and runs --speed times faster, so the schedule, the midnights and the change
of summer time come as in a real week. Its monotonic clock stays real, so the
limits the player sets on devices (a video must open within seconds, the live
sound must start within seconds) keep their real length.

Every --every real seconds the process is sampled from /proc: resident
memory, open descriptors, threads and CPU time, plus the ids of its visible
windows titled "Video Player" (the display window, and any message box). At
the end it gets SIGTERM, as a service manager would send.

Writes into --out: samples.csv, run.json (times, exit code) and player.out.
"""

import argparse
import csv
import datetime
import json
import os
import signal
import subprocess
import time
import zoneinfo

FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"
ZONE = "Europe/Berlin"


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument("--binary", required=True)
    p.add_argument("--folder", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--start", required=True, help="simulated local start, YYYY-MM-DD HH:MM:SS in " + ZONE)
    p.add_argument("--speed", type=float, required=True)
    p.add_argument("--days", type=float, required=True, help="simulated days to run")
    p.add_argument("--every", type=float, default=2.0, help="real seconds between samples")
    return p.parse_args()


def read_status(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            fields[key] = value.split()
    # The parts of the resident size tell a heap that grows from code and
    # data files paged in over the days.
    parts = [int(fields.get(key, ["0"])[0]) for key in ("RssAnon", "RssFile", "RssShmem")]
    return int(fields["VmRSS"][0]), int(fields["Threads"][0]), parts


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        # The command name may hold blanks; the fields after it are fixed.
        after = f.read().rsplit(")", 1)[1].split()
    return (int(after[11]) + int(after[12])) / os.sysconf("SC_CLK_TCK")


def box_windows(pid):
    out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                          "--name", "^Video Player$"], capture_output=True, text=True).stdout
    return out.split()


def main():
    args = parse_args()
    os.makedirs(args.out, exist_ok=True)
    start = datetime.datetime.strptime(args.start, "%Y-%m-%d %H:%M:%S").replace(tzinfo=zoneinfo.ZoneInfo(ZONE))
    start_epoch = start.timestamp()
    real_seconds = args.days * 86400 / args.speed

    env = dict(os.environ)
    env.update({
        "LD_PRELOAD": FAKETIME_LIBRARY,
        "FAKETIME": "@" + args.start + " x" + format(args.speed, "g"),
        "FAKETIME_DONT_FAKE_MONOTONIC": "1",
        "TZ": ZONE,
    })
    with open(os.path.join(args.out, "player.out"), "wb") as out:
        t0 = time.monotonic()
        player = subprocess.Popen([args.binary], cwd=args.folder, env=env, stdout=out, stderr=subprocess.STDOUT)

    died_early = False
    samples_path = os.path.join(args.out, "samples.csv")
    with open(samples_path, "w", newline="") as f:
        writer = csv.writer(f)
        writer.writerow(["real_s", "sim_epoch", "rss_kb", "fds", "threads", "cpu_s", "anon_kb", "file_kb", "shmem_kb",
                         "windows"])
        next_sample = t0 + 1.0
        while True:
            now = time.monotonic()
            if now - t0 >= real_seconds:
                break
            if player.poll() is not None:
                died_early = True
                break
            if now < next_sample:
                time.sleep(min(next_sample - now, 0.2))
                continue
            next_sample += args.every
            try:
                rss, threads, parts = read_status(player.pid)
                fds = len(os.listdir(f"/proc/{player.pid}/fd"))
                cpu = cpu_seconds(player.pid)
            except (FileNotFoundError, ProcessLookupError):
                continue
            windows = box_windows(player.pid)
            elapsed = time.monotonic() - t0
            writer.writerow([f"{elapsed:.3f}", f"{start_epoch + elapsed * args.speed:.0f}", rss, fds, threads,
                             f"{cpu:.2f}", *parts, " ".join(windows)])
            f.flush()

    exit_code = player.poll()
    ended_by_term = False
    if exit_code is None:
        player.send_signal(signal.SIGTERM)
        try:
            exit_code = player.wait(timeout=60)
            ended_by_term = True
        except subprocess.TimeoutExpired:
            player.kill()
            player.wait()
            exit_code = "killed after 60 s"
    t_end = time.monotonic() - t0
    with open(os.path.join(args.out, "run.json"), "w") as f:
        json.dump({
            "start": args.start, "zone": ZONE, "speed": args.speed, "days": args.days,
            "start_epoch": start_epoch, "t0_monotonic": t0, "real_seconds": t_end,
            "died_early": died_early, "ended_by_term": ended_by_term, "exit_code": exit_code,
        }, f, indent=1)
    print(f"soak: player ran {t_end:.0f} s real; exit code {exit_code}"
          + (" (it ended before SIGTERM)" if died_early else ""))


if __name__ == "__main__":
    main()
