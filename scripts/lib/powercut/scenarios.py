"""The power-cut bed's scenarios: what the guest runs, where the host may
cut, what holds after any cut."""

# A scenario: the program the guest runs, the events a cut is drawn after
# (the steps' beginnings and ends, in the order a boot reaches them), and the
# cuts that once showed a fault, run before the drawn ones.
SCENARIOS = {
    "operator": {
        "guest": "operator",
        "events": ["ready", "sample-begin", "sample-done", "av-begin", "av-done"],
        "promise": "after any cut, Tovashel.Set (the sample of a first start) and Tovashel.Av "
                   "(the console's save) are each the old or the new file, whole, the new one once "
                   "its write had ended; the restarted player reads both",
        # A sample written without a sync was empty after the cut; a save
        # renamed without a sync of its folder was gone.
        "cases": [("sample-done", 1.7), ("av-done", 40.3)],
    },
    "content": {
        "guest": "content",
        "events": ["ready", "look-begin", "piece-1", "file-kept", "piece-100", "piece-250", "piece-kept", "big-kept",
                   "set-made", "name-moved", "current-replaced", "switch-done"],
        "promise": "after any cut of a version's fetch (four files, one of 6 MB, at 1500 KB/s from the FTP server "
                   "on the guest's loopback) and its switch, the show reads one whole set, the old or the new, the "
                   "new one once the switch had ended; the bytes kept of the large file are those the server sent, "
                   "its first 4 MB at least once the fetch had synced them; "
                   "the restarted player goes on from them (the server's REST) and ends with the new set whole",
        # Before the fetch synced its part the restart began every file
        # again from its first byte (16 cuts in the middle of the large
        # file, none went on); a cut just after the first sync of the part
        # must go on from it. A cut just after the switch must find the new
        # set whole: without the sync of each fetched file before its
        # rename, its files were empty there.
        "cases": [("piece-kept", 3.6), ("switch-done", 30.0)],
    },
    "midnight": {
        "guest": "midnight",
        "events": ["ready", "line-1", "line-2", "line-3", "rotation-begin", "program-rotated", "rotated",
                   "line-4", "line-5", "line-6", "upload-begin", "show-sent", "program-sent", "uploaded"],
        "promise": "after any cut around midnight (the clock moved by libfaketime) of the program log's and the show "
                   "log's lines, their rotation into dated copies and the nightly upload to the FTP server on the "
                   "guest's loopback (its root on a disk mounted -o sync, as a separate machine's), every line the "
                   "player had synced is there once, no line is half or doubled, every log file is whole, and after "
                   "the restart's run every dated copy is on the server whole and once and in Uploaded.Lst",
        # A new log's name reached the disk before its header did: cut there,
        # the file stayed empty and the restart's first line went in without
        # the header (the show log's after the rotation, then the program log's).
        "cases": [("rotated", 1.5), ("line-4", 1.5), ("rotated", 2.5), ("line-4", 2.5)],
    },
    "office": {
        "guest": "office",
        "events": ["ready", "ingest-begin", "ingest-done", "pages-done", "csv-done", "report-done",
                   "publish-begin", "manifest-replaced", "publish-done"],
        "promise": "after any cut of the head office's night (tovashel-report reading a night of 100 sites' "
                   "logs into SQLite and writing the fleet's pages and a CSV of every night, then "
                   "tovashel-publish publishing a set), the database opens and counts no play twice and no site "
                   "in part, every page and CSV is whole and true, the manifest names only whole pool files; "
                   "the next report brings the counts to the logs' own and a publish again ends with the new set",
        "cases": [],
    },
}
