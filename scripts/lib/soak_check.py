"""Judges a soak run that soak_run.py has left behind, prints each check and
writes a report in Markdown with a plot of memory and descriptors over the
simulated time. Exits 1 when a check fails.

The show log is compared with what a viewer saw: every slide and video of the
soak folder has a colour of its own, and screen_watch recorded each colour
change of one screen pixel. Each item on screen must have its line, and each
line its item on screen.
"""

import argparse
import collections
import datetime
import glob
import json
import os
import re
import statistics
import zoneinfo

# The player's own limit on starting the live sound, in real seconds
# (platform/audio_pass_through.cpp). On the null sinks of the test sound
# server the start takes about two seconds.
LIVE_SOUND_START_LIMIT = 4.0
# A step handed to the main thread before midnight may wait there behind the
# live sound's start after a video; it stamps its line when it runs, and the
# midnight pass follows once it has run.
STRADDLE_REAL_SECONDS = LIVE_SOUND_START_LIMIT + 0.5
STAMP = re.compile(r"^(\d\d/\d\d/\d\d \d\d:\d\d:\d\d) (.*)$")


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument("--folder", required=True, help="the player's program folder")
    p.add_argument("--ftp-root", required=True)
    p.add_argument("--site", required=True, help="the site folder on the server")
    p.add_argument("--out", required=True, help="what soak_run.py and screen_watch wrote")
    p.add_argument("--content", required=True, help="JSON: file name -> kind and colour")
    p.add_argument("--slide-seconds", type=int, required=True)
    p.add_argument("--video-seconds", type=float, required=True, help="real length of each clip")
    p.add_argument("--pause-allowance", type=float, default=1.5,
                   help="real seconds a pause may exceed its nominal length beyond the machine's stalls")
    p.add_argument("--max-growth-mb", type=float, default=2.0)
    p.add_argument("--status-minutes", type=int, default=0, help="STATUS_UPLOAD_MINUTES of the run; 0 for none")
    p.add_argument("--content-versions", default="",
                   help="versions published in order (v1,v2); the second swaps --content-swap's slides")
    p.add_argument("--content-swap", default="", help="OLD:NEW, the slide the last version has in place of another")
    p.add_argument("--report", required=True)
    p.add_argument("--plot", required=True)
    p.add_argument("--title", default="Soak run")
    return p.parse_args()


class Stamps:
    """Local time stamps of the logs, to seconds since the epoch. In the hour
    that repeats when summer time ends, a stamp earlier than the one before it
    is the second of the two."""

    def __init__(self, zone):
        self.zone = zoneinfo.ZoneInfo(zone)
        self.previous = None

    def epoch(self, text):
        naive = datetime.datetime.strptime(text, "%m/%d/%y %H:%M:%S")
        value = naive.replace(tzinfo=self.zone).timestamp()
        if self.previous is not None and value < self.previous - 1800:
            value = naive.replace(tzinfo=self.zone, fold=1).timestamp()
        self.previous = value
        return value


def naive_epoch(text, zone):
    return datetime.datetime.strptime(text, "%m/%d/%y %H:%M:%S").replace(tzinfo=zone).timestamp()


def read_lines(path):
    # A log with no line since the last midnight does not exist yet.
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        data = f.read()
    return data.decode("latin-1").split("\r\n")[:-1] if data.endswith(b"\r\n") else \
        data.decode("latin-1").split("\r\n")


def dated_files(logs, prefix):
    found = {}
    for path in glob.glob(os.path.join(logs, prefix + "-*.Log")):
        m = re.search(r"-(\d{8})\.Log$", path)
        if m:
            found[m.group(1)] = path
    return dict(sorted(found.items()))


class Checks:
    def __init__(self):
        self.results = []  # (name, passed, detail)

    def add(self, name, passed, detail):
        self.results.append((name, passed, detail))
        print(f"soak: {'PASS' if passed else 'FAIL'} {name}: {detail}")

    def passed(self):
        return all(p for _, p, _ in self.results)


def expected_dates(start_epoch, end_epoch, zone):
    """The days that ended at a midnight inside the run, as YYYYMMDD."""
    tz = zoneinfo.ZoneInfo(zone)
    day = datetime.datetime.fromtimestamp(start_epoch, tz).date()
    dates = []
    while True:
        midnight = datetime.datetime.combine(day + datetime.timedelta(days=1), datetime.time(0), tz)
        if midnight.timestamp() >= end_epoch:
            return dates
        dates.append(day.strftime("%Y%m%d"))
        day += datetime.timedelta(days=1)


def check_rotation(c, logs, run, end_epoch):
    dates = expected_dates(run["start_epoch"], end_epoch, run["zone"])
    zone = zoneinfo.ZoneInfo(run["zone"])
    problems, straddling = [], []
    for prefix, header in (("Tovashel", "Video Player Log"), ("VidShows", "Video Player Log For Site")):
        files = dated_files(logs, prefix)
        if list(files) != dates:
            problems.append(f"{prefix}: dated files {list(files)}, expected {dates}")
        for date, path in files.items():
            lines = read_lines(path)
            headers = [line for line in lines if line.startswith("Video Player Log")]
            if not lines or not lines[0].startswith(header) or len(headers) != 1:
                problems.append(f"{os.path.basename(path)}: {len(headers)} header lines")
            day = datetime.datetime.strptime(date, "%Y%m%d")
            want = day.strftime("%m/%d/%y")
            next_midnight = datetime.datetime.combine(day.date() + datetime.timedelta(days=1), datetime.time(0),
                                                      zone).timestamp()
            foreign = []
            for line in lines[1:]:
                if line.startswith(want):
                    continue
                m = STAMP.match(line)
                after = naive_epoch(m.group(1), zone) - next_midnight if m else -1
                # A step begun before midnight, whose line comes late by the
                # step's real length.
                if 0 <= after <= STRADDLE_REAL_SECONDS * run["speed"]:
                    straddling.append(line)
                else:
                    foreign.append(line)
            if foreign:
                problems.append(f"{os.path.basename(path)}: {len(foreign)} lines of another day, "
                                f"first {foreign[0]!r}")
        current = read_lines(os.path.join(logs, prefix + ".Log"))
        last_day = datetime.datetime.fromtimestamp(end_epoch, zoneinfo.ZoneInfo(run["zone"])).strftime("%m/%d/%y")
        foreign = [line for line in current[1:] if not line.startswith(last_day)]
        if dates and foreign:
            problems.append(f"{prefix}.Log: {len(foreign)} lines of an earlier day, first {foreign[0]!r}")
    program_lines = []
    for path in list(dated_files(logs, "Tovashel").values()) + [os.path.join(logs, "Tovashel.Log")]:
        program_lines += read_lines(path)
    for line in program_lines:
        if "backup file still exist" in line or "rename file as" in line:
            problems.append(line)
    c.add("every midnight rotated once into its dated files, each holding only its own day",
          not problems and bool(dates),
          f"{len(dates)} midnights ({dates[0] if dates else '-'} .. {dates[-1] if dates else '-'}), "
          f"two dated files each; {len(straddling)} lines stamped in the first {STRADDLE_REAL_SECONDS:g} s real "
          f"after midnight by a step handed over before it"
          + (f" ({straddling[:3]})" if straddling else "")
          + ("" if not problems else "; " + "; ".join(problems[:6])))
    return dates, program_lines


def check_upload(c, logs, ftp_root, site, dates, status_on):
    problems = []
    remote_folder = os.path.join(ftp_root, site)
    # The status upload's two files share the folder; check_status_upload judges them.
    expected = {"Tovashel-Status.txt", "Tovashel-Screen.jpg"} if status_on else set()
    for date in dates:
        for prefix in ("Tovashel", "VidShows"):
            name = f"{prefix}-{date}.Log"
            expected.add(name)
            local, remote = os.path.join(logs, name), os.path.join(remote_folder, name)
            if not os.path.exists(remote):
                problems.append(f"{name} missing on the server")
                continue
            with open(local, "rb") as a, open(remote, "rb") as b:
                mine, theirs = a.read(), b.read()
            if mine != theirs:
                problems.append(f"{name}: {len(theirs)} bytes on the server, {len(mine)} here")
    extra = sorted(set(os.listdir(remote_folder)) - expected) if os.path.isdir(remote_folder) else []
    if extra:
        problems.append(f"unexpected files on the server: {extra}")
    c.add("every day's dated logs on the FTP server, whole", not problems and bool(dates),
          f"{2 * len(dates)} files compared byte for byte" + ("" if not problems else "; " + "; ".join(problems[:6])))


def show_items(logs, stamps):
    items = []
    paths = list(dated_files(logs, "VidShows").values()) + [os.path.join(logs, "VidShows.Log")]
    for path in paths:
        for line in read_lines(path)[1:]:
            m = STAMP.match(line)
            if m:
                items.append((stamps.epoch(m.group(1)), m.group(2)))
    return items


def screen_record(path):
    changes, stalls = [], []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if parts and parts[0] == "c" and len(parts) == 5:
                changes.append((float(parts[1]), tuple(int(v) for v in parts[2:])))
            elif parts and parts[0] == "s" and len(parts) == 3:
                stalls.append((float(parts[1]) - float(parts[2]), float(parts[1])))
    return changes, stalls


def label_of(colour, palette, tolerance=48):
    best, distance = None, tolerance + 1
    for name, (want, _) in palette.items():
        d = max(abs(a - b) for a, b in zip(colour, want))
        if d < distance:
            best, distance = name, d
    return best


def collapse(labels):
    out = []
    for label in labels:
        if label is not None and (not out or out[-1] != label):
            out.append(label)
    return out


def align(seen, logged, look=8):
    """Pairs the pictures seen with the lines, in order. Where they differ,
    the walk goes on from the nearest point where both agree again, so one
    difference stays one difference: a global longest-match alignment of
    content that repeats (three slides in turn) can shift by whole rounds and
    report hundreds. Returns the pairs (seen index -> line index), the
    pictures without a line and the lines without a picture (indices)."""
    pairs, seen_only, logged_only = {}, [], []
    i = j = 0
    while i < len(seen) and j < len(logged):
        if seen[i] == logged[j]:
            pairs[i] = j
            i += 1
            j += 1
            continue
        step = None
        for total in range(1, 2 * look + 1):
            for skip_seen in range(0, min(total, look) + 1):
                skip_logged = total - skip_seen
                if skip_logged > look:
                    continue
                ii, jj = i + skip_seen, j + skip_logged
                if ii < len(seen) and jj < len(logged) and seen[ii] == logged[jj]:
                    step = (skip_seen, skip_logged)
                    break
            if step:
                break
        skip_seen, skip_logged = step or (1, 1)
        seen_only += range(i, i + skip_seen)
        logged_only += range(j, j + skip_logged)
        i += skip_seen
        j += skip_logged
    seen_only += range(i, len(seen))
    logged_only += range(j, len(logged))
    return pairs, seen_only, logged_only


def check_show(c, args, items, run, content):
    palette = {name: (tuple(v["rgb"]), v["kind"]) for name, v in content.items()}
    changes, stalls = screen_record(os.path.join(args.out, "screen.txt"))
    speed, t0_sim, t0_real = run["speed"], run["start_epoch"], run["t0_monotonic"]
    end = t0_sim + run["real_seconds"] * speed
    unknown = sorted({name for _, name in items if name not in palette})
    items = [(t, name) for t, name in items if name in palette]
    # A new content set's round starts at its first item, which may be the
    # picture already on the screen: that line changes nothing the watcher
    # can see, so it counts as the showing before it.
    repeated = sum(1 for i in range(1, len(items)) if items[i][1] == items[i - 1][1])
    items = [item for i, item in enumerate(items) if i == 0 or item[1] != items[i - 1][1]]
    # When a video ends, the surface shows its last picture again until the
    # next slide: the slide before the video, back for a moment; that is the
    # same showing, so it is set aside before the orders are compared.
    seen, dropped = [], {}
    for label in collapse(label_of(rgb, palette) for _, rgb in changes):
        if len(seen) >= 2 and palette[seen[-1]][1] == "video" and label == seen[-2]:
            dropped[len(seen) - 1] = label
        elif seen[-1:] != [label]:
            seen.append(label)
    logged = [name for _, name in items]

    def real(epoch):
        return t0_real + (epoch - t0_sim) / speed

    # The order of what the screen showed against the order of the lines;
    # every item differs from the one before it, so each change is an item.
    matched, seen_only, not_logged_seen = align(seen, logged)
    video_at = {j: i for i, j in matched.items()}
    seen_only = set(seen_only)
    returns = len(dropped)
    # A slide whose line comes in the same second as an interval video's is
    # replaced by the video before it is painted, and shows when the video
    # ends (the surface's picture between videos), for its whole time: seen
    # after the video instead of before it.
    swapped = 0
    for j in list(not_logged_seen):
        after_video = video_at.get(j + 1, -2) + 1
        if (j + 1 < len(logged) and palette[logged[j]][1] == "slide" and palette[logged[j + 1]][1] == "video"
                and after_video in seen_only and seen[after_video] == logged[j]):
            not_logged_seen.remove(j)
            seen_only.remove(after_video)
            swapped += 1
    without_line = [seen[i] for i in sorted(seen_only)]
    not_seen, hidden_by_stalls = [], 0
    for j in not_logged_seen:
        # A slide after a video that only looked like the one before it
        # coming back (a list of two slides) was seen after all.
        if j >= 1 and dropped.get(video_at.get(j - 1, -1)) == logged[j]:
            returns -= 1
            continue
        # The watcher cannot see what came and went while it was stalled:
        # a picture is not checkable when the watcher was blind for as
        # long as the picture was due to stay (the stamps map to the
        # screen within about 0.1 s).
        shown_from = real(items[j][0])
        shown_to = real(items[j + 1][0] if j + 1 < len(items) else end)
        # Nor what the player logged in the last moment before the watcher
        # stopped: a slide due then (at 720x, 2 simulated seconds before the
        # stop are 3 ms) may never reach the screen while it still looks.
        blind_spans = stalls + [(real(end) - 0.1, real(end) + 1.0)]
        blind = sum(max(0.0, min(s1, shown_to + 0.1) - max(s0, shown_from - 0.1)) for s0, s1 in blind_spans)
        if blind >= shown_to - shown_from:
            hidden_by_stalls += 1
        else:
            not_seen.append(j)

    tz = zoneinfo.ZoneInfo(run["zone"])

    def when(epoch):
        return datetime.datetime.fromtimestamp(epoch, tz).strftime("%m/%d %H:%M:%S")

    before_video = sum(1 for j in not_seen if j + 1 < len(items) and palette[items[j + 1][1]][1] == "video")
    slides = sum(1 for _, name in items if palette[name][1] == "slide")
    videos = len(items) - slides
    ok = not unknown and not not_seen and not without_line and slides > 0
    detail = (f"{len(items) + repeated} lines ({slides} slides, {videos} videos, {repeated} repeating the picture"
              f" before them), {len(seen)} pictures seen; "
              f"{len(not_seen)} lines whose picture never showed ({before_video} of them just before a video)")
    if not_seen:
        detail += ", e.g. " + "; ".join(f"{items[j][1]} at {when(items[j][0])}" for j in not_seen[:3])
    detail += (f"; {hidden_by_stalls} lines not checkable (the watcher stalled, or the run ended); {len(without_line)} pictures "
               f"without a line; {returns} times the slide before a video came back for a moment after it; "
               f"{swapped} slides logged in the second an interval video started, seen when it ended")
    if unknown:
        detail += f"; unknown names {unknown[:5]}"
    c.add("the show log has a line for every item shown, and no line for an item not shown", ok, detail)

    # Pauses, judged in real seconds: a stall of the machine lasts the same
    # real time at any speed, and so does the player's own real work (opening
    # a video, starting the live sound), while the nominal length of a pause is
    # simulated time.
    worst, over, excesses = None, [], []
    # The silence after the last line counts too, up to the end of the run: a
    # show that stopped for good has no next line to measure a gap to.
    following = items[1:] + [(end, "(the end of the run)")]
    for (t1, a), (t2, b) in zip(items, following):
        kind = palette.get(a, (None, "slide"))[1]
        excess = (t2 - t1 - args.slide_seconds) / speed
        if kind == "video":
            # The clip plays in real time, and then the live sound starts
            # again before the next slide; the player waits for it up to its
            # limit.
            excess -= args.video_seconds + LIVE_SOUND_START_LIMIT
        window = (real(t1), real(t2))
        stalled = sum(max(0.0, min(e, window[1]) - max(s, window[0])) for s, e in stalls)
        excesses.append(excess)
        unexplained = excess - stalled
        if worst is None or unexplained > worst[0]:
            worst = (unexplained, excess, stalled, t1, a, b, t2 - t1)
        if unexplained > args.pause_allowance:
            over.append((t1, a, b, t2 - t1, excess, stalled))
    detail = (f"criterion: a gap between two lines may exceed its nominal length (slide {args.slide_seconds} s "
              f"simulated; after a video also the clip's {args.video_seconds:g} s and the live sound's start "
              f"limit of {LIVE_SOUND_START_LIMIT:g} s, real) by at most "
              f"{args.pause_allowance:g} s real beyond the machine's stalls; ")
    if excesses:
        ordered = sorted(excesses)
        detail += (f"excess over nominal in real seconds: median {statistics.median(ordered):.3f}, "
                   f"99th percentile {ordered[int(0.99 * (len(ordered) - 1))]:.3f}, max {ordered[-1]:.3f}; ")
    if worst:
        detail += (f"worst unexplained {worst[0]:.2f} s real ({worst[4]} -> {worst[5]} at {when(worst[3])}, "
                   f"{worst[6]:.0f} s simulated, machine stalls {worst[2]:.2f} s); ")
    detail += f"{len(stalls)} machine stalls seen, {sum(e - s for s, e in stalls):.1f} s in all; {len(over)} pauses over"
    if over:
        detail += "; e.g. " + "; ".join(f"{a} -> {b} at {when(t)} ({gap:.0f} s sim)" for t, a, b, gap, _, _ in over[:3])
    c.add("no pause between items beyond what the machine's stalls explain", not over and bool(items), detail)
    return stalls


def read_samples(path):
    rows = []
    with open(path) as f:
        header = next(f).rstrip("\n").split(",")
        for line in f:
            values = dict(zip(header, line.rstrip("\n").split(",", len(header) - 1)))
            rows.append({"real": float(values["real_s"]), "sim": float(values["sim_epoch"]),
                         "rss": int(values["rss_kb"]) / 1024.0, "fds": int(values["fds"]),
                         "threads": int(values["threads"]), "cpu": float(values["cpu_s"]),
                         "windows": values["windows"].split()})
            for part in ("anon", "file", "shmem"):
                if part + "_kb" in values:
                    rows[-1][part] = int(values[part + "_kb"]) / 1024.0
    return rows


def check_resources(c, args, samples):
    n = len(samples)
    if n < 20:
        c.add("memory and descriptors flat after warm-up", False, f"only {n} samples")
        return None
    warm = max(1, int(0.15 * n))
    after = samples[warm:]
    # Compared between videos: a playing video holds a pipeline, its threads
    # and its frames, which would make the medians depend on how many samples
    # happened to fall into videos. Between videos the thread count is at its
    # lowest (a stray sample caught mid-start with fewer threads aside).
    counts = collections.Counter(r["threads"] for r in after)
    idle_threads = next((t for t in sorted(counts) if counts[t] >= 0.2 * len(after)), min(counts))

    def between_videos(rows):
        idle = [r for r in rows if r["threads"] == idle_threads]
        return idle if len(idle) >= 10 else rows

    # The first and the last tenth of those samples after warm-up.
    compared = between_videos(after)
    tenth = max(5, len(compared) // 10)
    early, late = compared[:tenth], compared[-tenth:]

    def med(rows, key):
        return statistics.median(r[key] for r in rows)

    growth = med(late, "rss") - med(early, "rss")
    fd_growth = med(late, "fds") - med(early, "fds")
    fd_peak = max(r["fds"] for r in after) - med(early, "fds")
    thread_growth = med(late, "threads") - med(early, "threads")
    days = (after[-1]["sim"] - after[0]["sim"]) / 86400
    slope = 0.0
    if len(after) > 2 and days > 0:
        idle = between_videos(after)
        xs = [r["sim"] / 86400 for r in idle]
        ys = [r["rss"] for r in idle]
        mx, my = statistics.mean(xs), statistics.mean(ys)
        slope = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)
    parts = ""
    if all("anon" in r for r in early + late):
        parts = " (of which " + ", ".join(
            f"{name} {med(early, key):.1f} -> {med(late, key):.1f} MB"
            for key, name in (("anon", "anonymous"), ("file", "file-backed"), ("shmem", "shared"))) + ")"
    ok = growth <= args.max_growth_mb and fd_growth <= 0 and fd_peak <= 12 and thread_growth <= 0
    c.add("memory and descriptors flat after warm-up", ok,
          f"bound: resident memory grows at most {args.max_growth_mb:g} MB from the first tenth of the samples after "
          f"warm-up (the first 15 % of the run) to the last tenth, descriptors and threads not at all (medians of samples "
          f"between videos, at {idle_threads} threads), descriptors at most 12 above at any sample (a playing "
          f"video holds some); resident memory {med(early, 'rss'):.1f} -> {med(late, 'rss'):.1f} MB "
          f"({growth:+.2f} MB; trend {slope:+.2f} MB per simulated day over {days:.1f} days), peak "
          f"{max(r['rss'] for r in samples):.1f} MB{parts}; descriptors {med(early, 'fds'):.0f} -> {med(late, 'fds'):.0f} "
          f"(peak {fd_peak:+.0f}); threads {med(early, 'threads'):.0f} -> {med(late, 'threads'):.0f}")
    return {"growth": growth, "slope": slope}


def check_videos_ended(c, program_lines):
    cuts = [line for line in program_lines if "CheckEndMovie Stopped Playback" in line]
    stalls = [line for line in program_lines if "CheckStalledVideo Stopped Playback" in line]
    c.add("every video ended by itself", not cuts and not stalls,
          f"{len(cuts)} videos cut at the longest movie time" + (f", first {cuts[0]!r}" if cuts else "")
          + f"; {len(stalls)} ended as stalled" + (f", first {stalls[0]!r}" if stalls else ""))


def status_arrivals(path, run):
    """The simulated moments at which the server took a status file into
    place (its rename), from the server's timed command log."""
    moments = []
    if not os.path.exists(path):
        return moments
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            stamp, _, command = line.rstrip("\n").partition(" ")
            if command.startswith("RNTO ") and command.endswith("Tovashel-Status.txt"):
                moments.append(run["start_epoch"] + (float(stamp) - run["t0_monotonic"]) * run["speed"])
    return moments


def check_status_upload(c, args, run, end_epoch, items, content):
    """With status uploads on: both files on the server, none left under its
    temporary name, and no gap between two arrivals (or before the first, or
    after the last up to the end) longer than two intervals plus what holds
    the display's thread in real time. The picture is taken there, so a run
    waits while the live sound starts after a video; at 720x the 4 s real
    of that start are 48 simulated minutes."""
    folder = os.path.join(args.ftp_root, args.site)
    status_path = os.path.join(folder, "Tovashel-Status.txt")
    picture_path = os.path.join(folder, "Tovashel-Screen.jpg")
    problems = []
    values = {}
    if os.path.exists(status_path):
        with open(status_path, encoding="utf-8") as f:
            values = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        if "local_time" not in values:
            problems.append("the status has no local_time")
    else:
        problems.append("no status file")
    if not os.path.exists(picture_path):
        problems.append("no picture")
    else:
        with open(picture_path, "rb") as f:
            if f.read(2) != b"\xff\xd8":
                problems.append("the picture is no JPEG")
    leftovers = [name for name in os.listdir(folder) if name.endswith(".part")] if os.path.isdir(folder) else []
    if leftovers:
        problems.append(f"left under temporary names: {leftovers}")

    speed = run["speed"]
    interval = args.status_minutes * 60
    video_hold = (args.video_seconds + LIVE_SOUND_START_LIMIT) * speed
    videos = [t for t, name in items if content.get(name, {}).get("kind") == "video"]
    arrivals = status_arrivals(os.path.join(args.out, "ftp-commands.log"), run)
    moments = [run["start_epoch"]] + arrivals + [end_epoch]
    worst = None
    for a, b in zip(moments, moments[1:]):
        held = sum(1 for t in videos if a - video_hold <= t <= b)
        bound = 2 * interval + (args.pause_allowance * speed) + held * video_hold
        if a == run["start_epoch"]:
            # The start-up starts the live sound too, before the show.
            bound += LIVE_SOUND_START_LIMIT * speed
        if worst is None or b - a - bound > worst[0] - worst[1]:
            worst = (b - a, bound, a)
    if not arrivals:
        problems.append("no status upload in the server's command log")
    elif worst[0] > worst[1]:
        when = datetime.datetime.fromtimestamp(worst[2], zoneinfo.ZoneInfo(run["zone"])).strftime("%m/%d %H:%M:%S")
        problems.append(f"{worst[0] / 60:.0f} simulated minutes without a status from {when}, "
                        f"bound {worst[1] / 60:.0f}")
    c.add(f"status uploads every {args.status_minutes} minutes arrive whole", not problems,
          f"bound: a gap between two arrivals (and from the start, and to the end) is at most two intervals, plus "
          f"the pause allowance of {args.pause_allowance:g} s real, plus the live sound's start limit after the "
          f"start-up and, for each video in it, the clip and that limit, in real time; {len(arrivals)} arrivals in "
          f"{(end_epoch - run['start_epoch']) / 3600:.1f} simulated hours, the gap nearest its bound "
          + (f"{worst[0] / 60:.1f} simulated minutes (bound {worst[1] / 60:.1f})" if worst else "none")
          + (f"; last status on screen {values.get('on_screen')!r}, {values.get('items_today')} items today"
             if values else "")
          + ("; " + "; ".join(problems) if problems else ""))


def check_content(c, args, stamps, program_lines, items):
    """Each published version is taken once, in order; after the last one
    the show log names only its slide, before it only the old one."""
    versions = [v for v in args.content_versions.split(",") if v]
    switched = []
    for line in program_lines:
        m = STAMP.match(line)
        if m and m.group(2).startswith("Content Sync Switched To Version "):
            switched.append((stamps.epoch(m.group(1)), m.group(2).rsplit(" ", 1)[1]))
    order_ok = [v for _, v in switched] == versions
    old, new = args.content_swap.split(":")
    last = switched[-1][0] if order_ok and switched else None
    mixed = []
    if last is not None:
        mixed = [name for t, name in items if (name == old and t > last) or (name == new and t < last)]
    new_seen = sum(1 for _, name in items if name == new)
    c.add("content: each version taken in order, between items; no item of a set after the next", order_ok
          and not mixed and new_seen > 0,
          f"switched to {[v for _, v in switched]}; {new} shown {new_seen} times after the last; "
          f"{len(mixed)} items of the wrong set" + (f" (e.g. {mixed[:3]})" if mixed else ""))


def check_health(c, run, samples, program_lines, first_upload_cwd):
    windows = set()
    for r in samples:
        windows.update(r["windows"])
    # The display window carries the title too; a message box is a second one.
    boxes = max(0, len(windows) - 1)
    bad = []
    for line in program_lines:
        text = line[18:] if STAMP.match(line) else line
        lowered = text.lower()
        if "fail" in lowered or "exception" in lowered or "error" in lowered:
            if text in first_upload_cwd:
                continue
            bad.append(text)
    ok = boxes == 0 and not bad and not run["died_early"] and run["ended_by_term"] and run["exit_code"] == 0
    c.add("no error box, no failure line, no crash; SIGTERM at the end exits 0", ok,
          f"{boxes} message boxes seen; {len(bad)} failure or error lines"
          + (f" (e.g. {bad[:3]})" if bad else "")
          + f"; exit code {run['exit_code']} after {'SIGTERM' if run['ended_by_term'] else 'no SIGTERM'}"
          + ("; the player ended on its own" if run["died_early"] else ""))


def plot(args, run, samples, dates):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    xs = [(r["sim"] - run["start_epoch"]) / 86400 for r in samples]
    fig, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(9, 5.5))
    top.plot(xs, [r["rss"] for r in samples], color="tab:blue", linewidth=0.8)
    top.set_ylabel("resident memory (MB)")
    bottom.plot(xs, [r["fds"] for r in samples], color="tab:orange", linewidth=0.8, label="open descriptors")
    bottom.plot(xs, [r["threads"] for r in samples], color="tab:green", linewidth=0.8, label="threads")
    bottom.set_ylabel("count")
    bottom.legend(loc="upper right", fontsize=8)
    tz = zoneinfo.ZoneInfo(run["zone"])
    for date in dates:
        day = datetime.datetime.strptime(date, "%Y%m%d").date() + datetime.timedelta(days=1)
        midnight = datetime.datetime.combine(day, datetime.time(0), tz).timestamp()
        for ax in (top, bottom):
            ax.axvline((midnight - run["start_epoch"]) / 86400, color="grey", linestyle=":", linewidth=0.7)
    bottom.set_xlabel(f"simulated days from {run['start']} ({run['zone']}; dotted lines: midnights)")
    top.set_title(args.title, fontsize=10)
    fig.tight_layout()
    fig.savefig(args.plot, dpi=100)


def main():
    args = parse_args()
    with open(os.path.join(args.out, "run.json")) as f:
        run = json.load(f)
    with open(args.content) as f:
        content = json.load(f)
    samples = read_samples(os.path.join(args.out, "samples.csv"))
    logs = os.path.join(args.folder, "Logs")
    end_epoch = run["start_epoch"] + run["real_seconds"] * run["speed"]

    c = Checks()
    dates, program_lines = check_rotation(c, logs, run, end_epoch)
    check_upload(c, logs, args.ftp_root, args.site, dates, args.status_minutes > 0)
    items = show_items(logs, Stamps(run["zone"]))
    check_show(c, args, items, run, content)
    resources = check_resources(c, args, samples)
    # The first upload finds no site folder yet and makes it; that is the
    # one exception line a healthy run writes.
    expected_once = {"ftpGoDir ChangeDir Got An Exception FTP Exception: Cannot change directory: "
                     "550 No such file or directory."}
    check_videos_ended(c, program_lines)
    if args.status_minutes > 0:
        check_status_upload(c, args, run, end_epoch, items, content)
    if args.content_versions:
        check_content(c, args, Stamps(run["zone"]), program_lines, items)
    check_health(c, run, samples, program_lines, expected_once)
    plot(args, run, samples, dates)

    cpu = samples[-1]["cpu"] / samples[-1]["real"] if samples else 0.0
    with open(args.report, "w") as f:
        f.write(f"# {args.title}\n\n")
        f.write(f"- simulated: {run['days']:g} days from {run['start']} ({run['zone']}) at {run['speed']:g}x, "
                f"{run['real_seconds'] / 60:.1f} minutes real\n")
        f.write(f"- samples: {len(samples)}, every {samples[1]['real'] - samples[0]['real']:.1f} s real\n"
                if len(samples) > 1 else "")
        f.write(f"- player CPU: {cpu * 100:.1f} % of one core on average "
                f"({samples[-1]['cpu']:.0f} s over {samples[-1]['real']:.0f} s)\n" if samples else "")
        f.write(f"- result: {'all checks passed' if c.passed() else 'FAILED'}\n\n")
        f.write("| check | result | figures |\n|---|---|---|\n")
        for name, passed, detail in c.results:
            f.write(f"| {name} | {'pass' if passed else 'FAIL'} | {detail.replace('|', '/')} |\n")
        f.write(f"\n![memory and descriptors]({os.path.basename(args.plot)})\n")
    print(f"soak: report {args.report}")
    return 0 if c.passed() else 1


if __name__ == "__main__":
    raise SystemExit(main())
