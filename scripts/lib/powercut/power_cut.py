#!/usr/bin/python3
"""The host's side of the power-cut bed (started by scripts/power-cut).

Boots the guest under qemu, reads what the guest reports over its virtio
serial port, and cuts the power with SIGKILL at a moment drawn from a seeded
generator: a step of the scenario and a delay after the guest said it began
or ended it. The next boot's checker judges what the cut left and the boot
after the last cut only checks. One line per cut, a summary, and a report in
the soak's format.

Why the data disk is opened with cache=writeback: qemu's raw driver keeps no
data of its own, so every write the guest's kernel sends to the disk is in
the host's kernel before the guest hears it is done, and a SIGKILL of qemu
loses none of it (the host keeps running). What the guest had not yet sent,
its page cache and dirty pages, lives in the guest's memory, qemu's own, and
vanishes with it, as in a power cut. The disk tells the guest it has a
volatile write cache, so the guest's ext4 sends its flushes as it would to a
real disk.
"""

import argparse
import ctypes
import datetime
import os
import queue
import random
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

from scenarios import SCENARIOS

BOOT_TIMEOUT = 180.0  # seconds from the start of qemu to the step a cut waits for


def draw_delay(rng):
    """Milliseconds after the event: mostly within the step's own syncs,
    some well after it, where only the journal's commit would save what a
    missing sync left in the page cache."""
    kind = rng.random()
    if kind < 0.4:
        return rng.uniform(0.0, 5.0)
    if kind < 0.7:
        return rng.uniform(0.0, 60.0)
    return rng.uniform(0.0, 7000.0)


def die_with_parent():
    """qemu gets SIGKILL when this script ends, however it ends, so that no
    guest runs on without its host."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class TooSlow(Exception):
    pass


class Guest:
    """One boot of the guest: qemu, its report port, the lines it sent."""

    def __init__(self, bed, scenario, boot, last, final):
        self.bed = bed
        self.lines = queue.Queue()
        self.seen = []  # (seconds since the start, line)
        self.started = time.monotonic()
        run = bed.run_dir
        self.socket_path = os.path.join(run, "report.sock")
        if os.path.exists(self.socket_path):
            os.unlink(self.socket_path)
        image = bed.image
        append = ("root=/dev/vda ro console=ttyS0 quiet loglevel=3 init=/sbin/powercut-init "
                  f"pc.scenario={scenario} pc.boot={boot} pc.last={last}" + (" pc.final=1" if final else ""))
        args = [
            "qemu-system-x86_64", "-accel", bed.accel, "-m", "512", "-smp", "1",
            "-nodefaults", "-display", "none", "-no-reboot",
            "-serial", f"file:{os.path.join(run, 'console-%03d.log' % boot)}",
            "-kernel", os.path.join(image, "vmlinuz"), "-initrd", os.path.join(image, "initrd.img"),
            "-append", append,
            "-drive", f"file={os.path.join(image, 'root.raw')},format=raw,if=virtio,readonly=on",
            "-drive", f"file={bed.payload},format=raw,if=virtio,readonly=on",
            "-drive", f"file={bed.data},format=raw,if=virtio,cache=writeback",
            "-drive", f"file={bed.server},format=raw,if=virtio,cache=writeback",
            "-device", "virtio-serial-pci",
            "-chardev", f"socket,id=report,path={self.socket_path},server=on,wait=on",
            "-device", "virtserialport,chardev=report,name=powercut",
        ]
        if bed.accel == "kvm":
            args[1:1] = ["-cpu", "host"]
        self.qemu = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=open(os.path.join(run, "qemu.log"), "a"), preexec_fn=die_with_parent)
        self.sock = self._connect()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _connect(self):
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self.qemu.poll() is not None:
                raise RuntimeError("qemu ended before its report port opened (see qemu.log)")
            try:
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.connect(self.socket_path)
                return s
            except OSError:
                time.sleep(0.01)
        raise RuntimeError("qemu's report port did not open")

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = self.sock.recv(4096)
            except OSError:
                chunk = b""
            if not chunk:
                self.lines.put(None)
                return
            pending += chunk
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                text = line.decode("utf-8", "replace")
                self.seen.append((time.monotonic() - self.started, text))
                self.lines.put(text)

    def wait_for(self, wanted, timeout):
        """The first line starting with one of `wanted`; None when the guest
        stopped or the time ran out."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                return None
            if line is None:
                return None
            if any(line == w or line.startswith(w + " ") for w in wanted):
                return line

    def cut(self):
        """The power goes: qemu and the guest's memory with it."""
        os.kill(self.qemu.pid, signal.SIGKILL)
        self.qemu.wait()
        self.reader.join(timeout=5)
        self.sock.close()

    def end(self, timeout=60):
        try:
            self.qemu.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.cut()
        self.reader.join(timeout=5)
        self.sock.close()

    def events(self, names):
        return [text for _, text in self.seen if text.split(" ")[0] in names]

    def at(self, prefix):
        for t, text in self.seen:
            if text.startswith(prefix):
                return t
        return None


class Bed:
    def __init__(self, image, guest_binary, guest_run, extras, run_dir, accel):
        self.image = image
        self.run_dir = run_dir
        self.accel = accel
        os.makedirs(run_dir, exist_ok=True)
        payload_dir = os.path.join(run_dir, "payload")
        shutil.rmtree(payload_dir, ignore_errors=True)
        os.makedirs(payload_dir)
        shutil.copy2(guest_binary, payload_dir)
        shutil.copy2(guest_run, os.path.join(payload_dir, "init"))
        # The scenarios' servers, run on the guest's own loopback.
        for extra in extras:
            shutil.copy2(extra, payload_dir)
        self.payload = os.path.join(run_dir, "payload.raw")
        make_disk(self.payload, "64M", payload_dir)
        self.data = os.path.join(run_dir, "data.raw")
        # The scenarios' FTP server keeps its files here, on a disk the guest
        # mounts with -o sync: what the server wrote stays, as on a machine
        # of its own that the cut of the player does not reach.
        self.server = os.path.join(run_dir, "server.raw")

    def fresh_data_disk(self):
        # Room beyond the 256 MB the player keeps free for its logs, which a
        # look must leave before it fetches.
        make_disk(self.data, "640M")
        make_disk(self.server, "64M")


def make_disk(path, size, content=None):
    if os.path.exists(path):
        os.unlink(path)
    subprocess.run(["truncate", "-s", size, path], check=True)
    # Initialised at once: the guest's kernel would otherwise go on zeroing
    # tables in the background, writes that no scenario made.
    args = ["mkfs.ext4", "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0"]
    if content:
        args += ["-d", content]
    subprocess.run(args + [path], check=True)


def run_scenario(bed, name, cuts, rng, out, record, max_boot):
    scenario = SCENARIOS[name]
    events = scenario["events"]
    plan = [(e, d, "kept case") for e, d in scenario["cases"]]
    while len(plan) < cuts:
        plan.append((rng.choice(events), draw_delay(rng), "drawn"))
    plan = plan[:cuts]
    bed.fresh_data_disk()
    last = "none"
    previous = None
    for boot in range(1, cuts + 2):
        final = boot == cuts + 1
        guest = Guest(bed, scenario["guest"], boot, last, final)
        verdict = guest.wait_for(["verdict"], BOOT_TIMEOUT)
        up = guest.at("up")
        if boot == 1 and max_boot and (up is None or up > max_boot):
            guest.cut()
            raise TooSlow(f"the first boot took {'over ' + str(BOOT_TIMEOUT) if up is None else '%.1f' % up} s, "
                          f"more than the {max_boot:.0f} s allowed")
        if up is not None:
            record["boots"].append(up)
        judged = guest.at("verdict")
        if judged is not None:
            record["to_verdict"].append(judged)
        if previous is not None:
            event, delay, origin, seen_last, cycle = previous
            ok = verdict == "verdict ok"
            text = verdict[len("verdict FAIL "):] if verdict and not ok else "" if ok else "no verdict (the guest did not boot or its checker hung)"
            # What the restart went on from, as the scenario's server saw it.
            notes = [t for _, t in guest.seen if t.startswith("resumed ")]
            record["cuts"].append({"scenario": name, "event": event, "delay": delay, "origin": origin,
                                   "last": seen_last, "ok": ok, "verdict": text, "seconds": cycle,
                                   "notes": notes})
            print(f"cut {len(record['cuts']):4d} {name:9s} {event:>16s} +{delay:8.1f} ms  (last seen: {seen_last:16s}) "
                  f"-> {'ok' if ok else 'FAIL ' + text}" + "".join(f"; {n}" for n in notes), file=out, flush=True)
        if verdict is None:
            guest.cut()
            record["errors"].append(f"{name} boot {boot}: no verdict")
            return
        if final:
            guest.wait_for(["off"], 60)
            guest.end()
            return
        event, delay, origin = plan[boot - 1]
        if guest.wait_for([event], BOOT_TIMEOUT) is None:
            guest.cut()
            record["errors"].append(f"{name} boot {boot}: the guest never reported {event}: "
                                    + "; ".join(t for _, t in guest.seen[-3:]))
            return
        time.sleep(delay / 1000.0)
        guest.cut()
        cycle = time.monotonic() - guest.started
        record["cycles"].append(cycle)
        seen = guest.events(events + ["end"])
        last = seen[-1] if seen else "none"
        errors = [t for _, t in guest.seen if t.startswith("error")]
        if errors:
            record["errors"].append(f"{name} boot {boot}: " + "; ".join(errors))
        previous = (event, delay, origin, last, cycle)


def median(values):
    if not values:
        return float("nan")
    s = sorted(values)
    return s[len(s) // 2]


def write_report(path, args, record, accel, commit, started, wall):
    cuts = record["cuts"]
    failed = [c for c in cuts if not c["ok"]]
    ok = not failed and not record["errors"]
    lines = [
        f"# Power cuts of tovashel, {len(cuts)} cuts, {started:%Y-%m-%d}, commit {commit}",
        "",
        f"- command: `scripts/power-cut --cuts {args.cuts} --scenario {args.scenario} --seed {args.seed}`, "
        f"{args.jobs} scenario{'s' if args.jobs > 1 else ''} at a time",
        f"- guest: Debian 12 minbase, Debian's kernel, ext4 data disk mounted with noauto_da_alloc; "
        f"qemu with {accel.upper() if accel == 'kvm' else 'TCG (software emulation)'}, 512 MB, one CPU; "
        "the data disk a raw image with cache=writeback, cut by SIGKILL of qemu",
        f"- boot to the guest's first report: median {median(record['boots']):.2f} s; to the checker's verdict: "
        f"median {median(record['to_verdict']):.2f} s",
        f"- one cut (boot, check, restart, steps, the drawn delay, the kill): median {median(record['cycles']):.2f} s, "
        f"{wall:.0f} s for the whole run",
        f"- result: {'pass' if ok else 'FAILED'}",
        "",
        "| scenario | what holds after any cut | result | figures |",
        "|---|---|---|---|",
    ]
    for name in SCENARIOS:
        mine = [c for c in cuts if c["scenario"] == name]
        if not mine and args.scenario not in ("all", name):
            continue
        bad = [c for c in mine if not c["ok"]]
        by_event = {}
        for c in mine:
            by_event.setdefault(c["event"], [0, 0])
            by_event[c["event"]][0] += 1
            if not c["ok"]:
                by_event[c["event"]][1] += 1
        figures = ", ".join(f"after {e}: {n} cuts" + (f" ({b} failed)" if b else "") for e, (n, b) in by_event.items())
        # Where the power really went: the last step the guest had reported.
        landed = {}
        for c in mine:
            landed[c["last"]] = landed.get(c["last"], 0) + 1
        order = SCENARIOS[name]["events"] + ["end"]
        figures += "; the last report before the cut: " + ", ".join(
            f"{e} {landed[e]}" for e in sorted(landed, key=lambda e: order.index(e) if e in order else -1))
        resumed = sum(1 for c in mine for n in c.get("notes", []) if n.startswith("resumed "))
        if resumed:
            figures += f"; the restart went on from the bytes kept (the server's REST) after {resumed} cuts"
        errors = [e for e in record["errors"] if e.startswith(name + " ")]
        result = "pass" if mine and not bad and not errors else "FAIL"
        lines.append(f"| {name} | {SCENARIOS[name]['promise']} | {result} | {len(mine)} cuts; {figures} |")
    if failed or record["errors"]:
        lines += ["", "## Failures", ""]
        for c in failed:
            lines.append(f"- {c['scenario']}: cut {c['delay']:.1f} ms after {c['event']} (last seen {c['last']}): {c['verdict']}")
        for e in record["errors"]:
            lines.append(f"- {e}")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return ok


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cuts", type=int, required=True)
    p.add_argument("--scenario", default="all")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--image", required=True)
    p.add_argument("--guest", required=True)
    p.add_argument("--guest-run", required=True)
    p.add_argument("--extra", action="append", default=[], help="a file the guest finds in /payload")
    p.add_argument("--out", required=True)
    p.add_argument("--accel", required=True)
    p.add_argument("--commit", default="unknown")
    p.add_argument("--jobs", type=int, default=max(1, min(4, len(os.sched_getaffinity(0)) - 1)),
                   help="scenarios run side by side, each in a guest of its own")
    p.add_argument("--max-boot", type=float, default=0,
                   help="seconds the first boot may take to report; beyond, the run ends with code 3")
    args = p.parse_args()
    names = list(SCENARIOS) if args.scenario == "all" else [args.scenario]
    for n in names:
        if n not in SCENARIOS:
            print(f"power-cut: no scenario {n}; there are: {', '.join(SCENARIOS)}", file=sys.stderr)
            return 2
    started = datetime.datetime.now()
    t0 = time.monotonic()
    # The cuts are shared out over the scenarios, each with a generator of
    # its own, so that a scenario's moments do not move when another is added.
    # Each scenario has a bed (disks, qemu) of its own, so that scenarios can
    # run side by side: a cut is drawn after what its guest reported, so a
    # guest slowed by its neighbours moves its cuts with it.
    share = [args.cuts // len(names) + (1 if i < args.cuts % len(names) else 0) for i in range(len(names))]
    records = {}
    slow = []

    def run_one(name, n):
        record = records[name] = {"cuts": [], "errors": [], "boots": [], "to_verdict": [], "cycles": []}
        bed = Bed(args.image, args.guest, args.guest_run, args.extra, os.path.join(args.out, "run", name), args.accel)
        try:
            run_scenario(bed, name, n, random.Random(f"{args.seed}/{name}"), sys.stdout, record, args.max_boot)
        except TooSlow as too_slow:
            slow.append(too_slow)
        except Exception as error:  # a fault of the bed itself, named in the report
            record["errors"].append(f"{name} the bed failed: {error!r}")

    pending = [(name, n) for name, n in zip(names, share) if n > 0]
    while pending:
        batch, pending = pending[:args.jobs], pending[args.jobs:]
        threads = [threading.Thread(target=run_one, args=job) for job in batch]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    if slow:
        print(f"power-cut: skipped, the machine is too slow: {slow[0]}")
        return 3
    record = {"cuts": [], "errors": [], "boots": [], "to_verdict": [], "cycles": []}
    for name in names:
        for key, values in records.get(name, {}).items():
            record[key] += values
    wall = time.monotonic() - t0
    report = os.path.join(args.out, "report.md")
    ok = write_report(report, args, record, args.accel, args.commit, started, wall)
    cuts = record["cuts"]
    failed = sum(1 for c in cuts if not c["ok"])
    print(f"power-cut: {len(cuts)} cuts, {failed} failed, {len(record['errors'])} errors; "
          f"one cut takes {median(record['cycles']):.2f} s (median); report: {report}")
    for e in record["errors"]:
        print(f"power-cut: {e}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
