/*
 * Turns one scan of the server folder into the sites' pages, the fleet's pages and two files for
 * other tools. runReport first ingests the logs into the store, since the rows and pages read
 * their counts from there. Then each site passes through viewOf, whose SiteView feeds both its
 * fleet row and its own pages, and its files are committed as one batch. The fleet pages come
 * last, once the alerts are judged and each row can take its notice. Failures to write a page are
 * logged and the run goes on.
 */
#include "report/core/report_run.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "report/core/alert_run.h"
#include "report/core/csv_export.h"
#include "report/core/durable_batch.h"
#include "report/core/fleet.h"
#include "report/core/fleet_json.h"
#include "report/core/fleet_metrics.h"
#include "report/core/pages.h"
#include "report/core/published_content.h"
#include "report/core/server_folder.h"
#include "report/core/site_commands.h"
#include "report/core/site_file.h"
#include "report/core/status_file.h"
#include "report/core/text_encoding.h"

namespace fs = std::filesystem;

namespace {

// Each unit starts at two of its own, so no singular is needed: 119 gives "119 s", 120 gives "2
// min", 7200 gives "2 h" and 172800 gives "2 days". A negative age, from a file stamped ahead of
// this clock, shows as "0 s".
std::string ageText(int64_t seconds) {
    if (seconds < 120) return std::to_string(std::max<int64_t>(seconds, 0)) + " s";
    if (seconds < 2 * 3600) return std::to_string(seconds / 60) + " min";
    if (seconds < 2 * 86400) return std::to_string(seconds / 3600) + " h";
    return std::to_string(seconds / 86400) + " days";
}

bool hasLog(const SiteFolder& site, LogKind kind, const Day& day) {
    for (const DatedLog& log : site.logs) {
        if (log.kind == kind && log.day == day) return true;
    }
    return false;
}

// What one run knows of a site, gathered once so that its row and its pages agree. `folder` points
// into the scan, which must outlive the view.
struct SiteView {
    const SiteFolder* folder;
    SiteStatus status;
    std::string offset;  // empty when unknown
    SiteState state = SiteState::Silent;
    std::string stateDetail;
    Day today;
    SiteCommands commands;
};

// A status is a few hundred bytes; a larger file is no player's, and is not
// read at all.
constexpr int64_t kMaxStatusBytes = 64 * 1024;
// What the fleet page shows of one status value or failure line.
constexpr size_t kShownText = 160;

// `contentCommands`: the command file beside the published manifest, which
// every site that syncs content reads; nullptr when --content was not given
// or the folder has none.
SiteView viewOf(const SiteFolder& site, ReportStore& store, ReportLog& log, int64_t now,
                const CommandFileReading* contentCommands) {
    // These defaults stand for a site without a status file: `age` stays empty and the detail says
    // why.
    SiteView view{&site, {}, "", SiteState::Silent, "no status file", {}, {}};
    CommandStatus commandStatus;
    std::optional<int64_t> age;
    if (site.status) {
        const std::string shown = shownName(site.name) + "/" + shownName(site.status->name);
        const SiteFile file(*site.status);
        if (!file.ok()) {
            log.writeOnce("skipped " + shown + ": " + file.why());
        } else if (file.size() > kMaxStatusBytes) {
            log.writeOnce("skipped " + shown + ": larger than 64 KB");
        } else {
            const std::string text = file.read(0, kMaxStatusBytes);
            view.status = parseSiteStatus(text);
            commandStatus = readCommandStatus(text);
        }
        // Taken from the file's modification time, and also for a status that was skipped above:
        // such a site is still judged by when its file last changed, with the interval an empty
        // status gives.
        age = now - site.status->mtimeNs / 1000000000;
        view.stateDetail = "status " + ageText(*age) + " old, sent every " +
                           std::to_string(view.status.intervalMinutes()) + " min";
        if (const auto local = view.status.get("local_time")) view.stateDetail += "; its clock said " + shortened(*local, kShownText);
    }
    view.state = stateOf(age, view.status.intervalMinutes());
    if (const auto offset = view.status.utcOffset()) {
        view.offset = *offset;
        // The store remembers the offset for runs in which the status does not tell it, and for
        // rangeCsv, which sees no status at all. It is written only when it changed.
        if (store.utcOffset(site.name) != view.offset) store.setUtcOffset(site.name, view.offset);
    } else {
        view.offset = store.utcOffset(site.name);
    }
    // The site's own date, not the server's. Each "yesterday" in the row and the pages is counted
    // from it.
    view.today = siteToday(now, view.offset.empty() ? std::nullopt : std::optional<std::string>(view.offset));
    std::optional<CommandFileReading> siteCommands;
    if (site.commands) siteCommands = readSiteCommandFile(*site.commands);
    // A player that syncs content says so by its content lines.
    const bool syncs = view.status.values.count("content_version") != 0;
    view.commands = siteCommandsOf(siteCommands ? &*siteCommands : nullptr, syncs ? contentCommands : nullptr,
                                   commandStatus, now, view.status.intervalMinutes());
    return view;
}

FleetRow fleetRowOf(const SiteView& view, ReportStore& store, const std::string& slug,
                    const PublishedContent& published) {
    const SiteFolder& site = *view.folder;
    const SiteStatus& status = view.status;
    FleetRow row;
    row.name = shownName(site.name);
    row.link = "sites/" + slug + "/index.html";
    row.state = stateName(view.state);
    row.stateDetail = view.stateDetail;
    row.utcOffset = view.offset;
    // Set because the site sent a picture; runReport clears it again when copyScreen ends without
    // a copy to link to.
    if (site.screen) row.screen = "sites/" + slug + "/screen.jpg";
    row.onScreen = shortened(status.get("on_screen").value_or(""), kShownText);
    row.onScreenSince = shortened(status.get("on_screen_since").value_or(""), kShownText);
    const Day yesterday = addDays(view.today, -1);
    row.lastNightArrived = hasLog(site, LogKind::Show, yesterday);
    // Back to the first day the site sent, at most a month.
    Day from = addDays(yesterday, -29);
    // The scan sorts logs by kind and then day, so the first show log met is the earliest. With
    // yesterday the 30th the window opens on the 1st; a site whose first log is of the 10th is
    // asked for nothing before the 10th. A site with no show log keeps the whole 30 days.
    for (const DatedLog& log : site.logs) {
        if (log.kind == LogKind::Show) {
            from = std::max(from, log.day);
            break;
        }
    }
    std::string missing;
    // When the site's first show log is today's, `from` lies after yesterday; the min keeps the
    // range from running backwards and leaves yesterday alone in it.
    for (const Day& day : missingShowDays(site, std::min(from, yesterday), yesterday)) {
        missing += (missing.empty() ? "" : ", ") + isoDay(day);
    }
    row.missingDays = missing;
    row.trouble = !missing.empty();
    // Without yesterday's program log a count of 0 would look like a day without failures, so the
    // row says that the log is lacking instead.
    if (hasLog(site, LogKind::Program, yesterday)) {
        const DayFailures failures = store.failures(site.name, isoDay(yesterday));
        row.failuresYesterday = std::to_string(failures.count);
        row.trouble = row.trouble || failures.count > 0;
        row.lastFailure = shortened(failures.lastLine, kShownText);
    } else {
        row.failuresYesterday = "no program log";
    }
    if (const auto today = status.number("failures_today")) {
        // Joined to yesterday's last failure, as in "...; today 3", or alone as "today 3". It does
        // not touch `trouble`, which rests on missing days and yesterday's failures.
        row.lastFailure += (row.lastFailure.empty() ? "" : "; ") + std::string("today ") + std::to_string(*today);
    }
    if (const auto free = status.number("free_bytes")) row.freeDisk = byteText(*free);
    row.playerVersion = shortened(status.get("version").value_or(""), kShownText);
    // Kept whole for contentBehind below; only the shown copy is shortened, since a cut text would
    // not compare equal to a long published version.
    const std::string version = status.get("content_version").value_or("");
    row.contentVersion = shortened(version, kShownText);
    row.contentState = shortened(status.get("content_state").value_or(""), kShownText);
    row.contentSwitchedAt = shortened(status.get("content_switched_at").value_or(""), kShownText);
    row.contentBehind = contentBehind(published, version, status.get("content_set").value_or(""));
    row.commandsPending = view.commands.pending;
    row.contentCommandsPending = view.commands.contentPending;
    row.commandLast = view.commands.last;
    row.contentCommandLast = view.commands.contentLast;
    row.overrideText = view.commands.overrideText;
    row.commandLate = view.commands.late;
    row.commandFileRefused = view.commands.siteFileRefused;
    return row;
}

// A player sends a picture of a few hundred kilobytes; a larger file is no
// player's, and a sparse one of hundreds of megabytes, a few kilobytes on the
// server, would fill the web server's disk at every run.
constexpr int64_t kMaxScreenBytes = 1 << 20;

// The copy is newer than its source until the site sends a new picture.
// Copied in pieces: a picture of any size costs no more memory than one.
// True when the site has a copy, this run's or an earlier one's.
bool copyScreen(const SiteFolder& site, const std::string& folder, DurableBatch& pages, ReportLog& log) {
    const std::string target = folder + "/screen.jpg";
    struct stat copied {};
    const bool hasCopy = ::stat(target.c_str(), &copied) == 0;
    if (!site.screen) return hasCopy;
    // Compared in nanoseconds. A picture older than the copy, or of the same time, is not copied
    // again.
    if (hasCopy &&
        static_cast<int64_t>(copied.st_mtim.tv_sec) * 1000000000 + copied.st_mtim.tv_nsec >= site.screen->mtimeNs)
        return true;
    const std::string shown = shownName(site.name) + "/" + site.screen->name;
    const SiteFile source(*site.screen);
    if (!source.ok()) {
        log.writeOnce("skipped " + shown + ": " + source.why());
        return hasCopy;
    }
    const std::string tooLarge = "skipped " + shown + ": larger than 1 MB";
    if (source.size() > kMaxScreenBytes) {
        log.writeOnce(tooLarge);
        return hasCopy;
    }
    const int out = pages.create(target);
    bool ok = out >= 0;
    std::vector<char> piece(1 << 16);
    // The file may grow after its size was read: a byte past the limit ends the copy.
    int64_t at = 0;
    // A picture of exactly 1048576 bytes passes: after 16 full pieces of 65536 the loop runs once
    // more, reads nothing and stops. Had the file grown by then, that read would take `at` past
    // the limit.
    while (ok && at <= kMaxScreenBytes) {
        const size_t got = source.read(at, piece.data(), piece.size());
        if (got == 0) break;
        // A short write counts as a failure, so a picture cut off by a full disk is not reported
        // as copied.
        ok = ::write(out, piece.data(), got) == static_cast<ssize_t>(got);
        at += static_cast<int64_t>(got);
    }
    if (at > kMaxScreenBytes) {
        pages.added(out, target, false);
        log.writeOnce(tooLarge);
        return hasCopy;
    }
    if (out < 0 || !pages.added(out, target, ok)) {
        // Logged at every run, unlike the skips above: the trouble is in writing here, not in a
        // file the site leaves in place.
        log.write("screen of " + shownName(site.name) + " not copied");
        return hasCopy;
    }
    return true;
}

// Returns how many days had their page and CSV made anew; the site's index is not counted.
int writeSitePages(const SiteView& view, ReportStore& store, const std::string& folder, const IngestSummary& ingest,
                   DurableBatch& pages, ReportLog& log) {
    const SiteFolder& site = *view.folder;
    const std::string name = shownName(site.name);
    const Day yesterday = addDays(view.today, -1);
    SitePage page{name, stateName(view.state), view.offset, view.commands, {}, {}};
    // Oldest day first: with yesterday the 14th, the week runs from the 8th to the 14th. The query
    // below takes its range from the two ends, so the order matters.
    for (long d = -6; d <= 0; ++d) page.week.push_back({isoDay(addDays(yesterday, d)), {}, {}});
    for (const HourCount& count : store.hourly(site.name, page.week.front().day, page.week.back().day)) {
        for (ChartDay& day : page.week) {
            // The hour comes from the store and is used as an index, so one outside 0 to 23 is
            // left out.
            if (day.day == count.day && count.hour >= 0 && count.hour < 24) day.perHour[count.hour] += count.plays;
        }
    }
    for (ChartDay& day : page.week) day.gaps = gapHours(day.perHour);

    std::map<std::string, std::vector<ItemPlays>> byDay;
    // Both ends start at yesterday, so the range is valid even for a site with no show log; a log
    // of today moves `last` on to today.
    Day first = yesterday, last = yesterday;
    for (const DatedLog& dated : site.logs) {
        if (dated.kind != LogKind::Show) continue;
        first = std::min(first, dated.day);
        last = std::max(last, dated.day);
        // Makes an empty entry, so that a day whose log counted no play still gets its page and a
        // line in the index.
        byDay[isoDay(dated.day)];
    }
    for (ItemPlays& item : store.plays(site.name, isoDay(first), isoDay(last))) {
        byDay[item.day].push_back(std::move(item));
    }
    int written = 0;
    const auto offsetOf = [&](const std::string&) { return view.offset; };
    // The keys are ISO dates, which sort as text in date order, so going backwards lists the
    // newest day first.
    for (auto at = byDay.rbegin(); at != byDay.rend(); ++at) {
        const auto& [day, items] = *at;
        int64_t total = 0;
        for (const ItemPlays& item : items) total += item.plays;
        // Before the check that skips unchanged days: the index must list those too.
        page.days.push_back({day, total});
        const std::string base = folder + "/" + day;
        // A day is left alone only when this run counted nothing new for it and both its files
        // exist, so deleting either one brings both back at the next run.
        if (ingest.changedDays.count({site.name, day}) == 0 && fs::exists(base + ".html") && fs::exists(base + ".csv"))
            continue;
        if (!pages.add(base + ".html", dayPageHtml(name, day, view.offset, items)) ||
            !pages.add(base + ".csv", playsCsv(items, offsetOf))) {
            log.write("pages of " + name + " for " + day + " not written");
        }
        ++written;
    }
    // Written at every run, as the site's state and its commands change without any new log.
    if (!pages.add(folder + "/index.html", sitePageHtml(page))) log.write("page of " + name + " not written");
    return written;
}

// The fleet's pages go to disk together, so that their links and their list
// of all sites agree; pages of a larger fleet than this run's go, or a link
// kept in a bookmark would show sites as they were.
void writeFleetPages(const std::string& outputFolder, const std::vector<PageFile>& files, ReportLog& log) {
    DurableBatch batch(outputFolder);
    std::set<std::string> names;
    bool ok = true;
    for (const PageFile& file : files) {
        // The add stands before `ok`, so that every page is tried even after one has failed.
        ok = batch.add(outputFolder + "/" + file.name, file.text) && ok;
        names.insert(file.name);
    }
    // On failure the run leaves before the clearing below, so no older page is removed for a set
    // that did not reach the disk.
    if (!ok || !batch.commit()) {
        log.write("fleet page not written to " + outputFolder);
        return;
    }
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(outputFolder, error)) {
        const std::string name = entry.path().filename().string();
        // Only names that isFleetPageFile accepts can go; whatever else lies in the output folder
        // stays.
        if (isFleetPageFile(name) && names.count(name) == 0) fs::remove(entry.path(), error);
    }
}

}  // namespace

RunResult runReport(const ReportOptions& options, ReportStore& store, ReportLog& log) {
    const auto started = std::chrono::steady_clock::now();
    // One moment for the whole run, so that all sites' ages and dates are judged alike. The
    // duration uses the steady clock instead, which a change of the system time does not disturb.
    const int64_t now = options.nowUtc ? options.nowUtc : static_cast<int64_t>(std::time(nullptr));
    RunResult result;
    const ServerScan scan = scanServerFolder(options.serverFolder);
    result.ingest = ingestServerFolder(scan, store, log);
    result.sites = static_cast<int>(scan.sites.size());

    PublishedContent published;
    if (!options.contentFolder.empty()) {
        published = readPublishedContent(options.contentFolder);
        if (!published.read) log.write("published content not read: " + published.why);
    }
    CommandFileReading contentCommands;
    // True also when the command file was found but refused: the refusal is logged once, and the
    // reading still goes to the sites that sync content.
    const bool hasContentCommands =
        !options.contentFolder.empty() && readContentCommandFile(options.contentFolder, contentCommands);
    if (hasContentCommands && !contentCommands.refusal.empty()) {
        log.writeOnce("content folder's command file not read: " + contentCommands.refusal);
    }
    std::vector<FleetRow> rows;
    std::vector<FleetSite> sites;
    for (const SiteFolder& site : scan.sites) {
        const std::string slug = siteSlug(site.name);
        const std::string folder = options.outputFolder + "/sites/" + slug;
        // This form throws when the folder cannot be made, which ends the run here instead of
        // skipping the site.
        fs::create_directories(folder);
        const SiteView view = viewOf(site, store, log, now, hasContentCommands ? &contentCommands : nullptr);
        // A site's pages are on disk together, with one sync: a run cut
        // short keeps whole sites, each page old or new.
        DurableBatch pages(folder);
        const bool screen = copyScreen(site, folder, pages, log);
        rows.push_back(fleetRowOf(view, store, slug, published));
        if (!screen) rows.back().screen.clear();
        result.alertSites.push_back(alertSiteOf(site, view.status, rows.back(), view.today, slug));
        sites.push_back({rows.back(), view.status, std::nullopt});
        if (site.status) sites.back().statusUtc = site.status->mtimeNs / 1000000000;
        result.dayPagesWritten += writeSitePages(view, store, folder, result.ingest, pages, log);
        if (!pages.commit()) log.write("pages of " + shownName(site.name) + " not written to " + folder);
    }
    if (options.judgeAlerts) options.judgeAlerts(result.alertSites);
    if (!options.alertsStatePath.empty()) {
        const std::map<std::string, std::string> notices = lastAlertTexts(options.alertsStatePath);
        // Row i belongs to scan.sites[i], since the loop above adds one row per site and nothing
        // reorders either list. The notices are looked up by the folder's own name, as row.name
        // holds only its shown form.
        for (size_t i = 0; i < rows.size(); ++i) {
            const auto found = notices.find(scan.sites[i].name);
            if (found != notices.end()) rows[i].lastAlert = found->second;
        }
    }
    writeFleetPages(options.outputFolder, fleetPages(rows, utcTimeText(now, "%Y-%m-%d %H:%M:%S"), published), log);
    // For other tools, whatever else the run was asked for.
    if (options.toolFiles && !writeWhole(options.outputFolder + "/fleet.json", fleetJsonText(rows, utcTimeText(now, "%Y-%m-%d %H:%M:%S")))) {
        log.write("fleet.json not written to " + options.outputFolder);
    }
    // Covers the run up to here, fleet pages and fleet.json included, but not the writing of
    // fleet.prom, which carries the figure.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (options.toolFiles &&
        !writeWhole(options.outputFolder + "/fleet.prom", fleetMetricsText(sites, {now, seconds, result.ingest}))) {
        log.write("fleet.prom not written to " + options.outputFolder);
    }
    const IngestSummary& in = result.ingest;
    log.write("read " + std::to_string(in.filesRead()) + " of " + std::to_string(in.filesSeen) + " files (" +
              std::to_string(in.filesNew) + " new, " + std::to_string(in.filesGrown) + " grown, " +
              std::to_string(in.filesReadAgain) + " again), " + std::to_string(in.linesRead) + " lines, " +
              std::to_string(in.playsCounted) + " plays, " + std::to_string(in.linesSkipped) + " lines skipped; " +
              std::to_string(result.sites) + " sites");
    // Must follow the last writeOnce: a line noted later would be missing from the stored set and
    // be logged again next run.
    log.keepNoted();
    return result;
}

std::string rangeCsv(ReportStore& store, const std::string& site, const Day& from, const Day& to) {
    std::map<std::string, std::string> offsets;
    return playsCsv(store.plays(site, isoDay(from), isoDay(to)), [&](const std::string& name) {
        // Each site's offset is asked of the store once and then reused, as a range may hold many
        // rows of one site.
        auto found = offsets.find(name);
        if (found == offsets.end()) found = offsets.emplace(name, store.utcOffset(name)).first;
        return found->second;
    });
}
