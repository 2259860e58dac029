// The fleet page: the table of every site, in one file or in pages of rows.
#include <algorithm>

#include "report/core/fleet.h"
#include "report/core/fleet_rank.h"
#include "report/core/page_parts.h"
#include "report/core/pages.h"

using kainjow::mustache::data;
using kainjow::mustache::mustache;

namespace {

// One name for three uses: the table's data-all, the file fleetPages adds to a fleet of several
// pages, and isFleetPageFile, which must test it apart because it does not end in ".html".
const char* const kAllSites = "fleet-sites.js";

// The fleet page's script. Without it the filter field stays hidden, every
// row of the page shows, and so does every picture; the links between pages
// lead through a large fleet.
const char* const kPageScript = R"(<script>
(function () {
  var table = document.getElementById("fleet");
  // A screen picture is fetched once its row comes near the window: a
  // browser may fetch every loading="lazy" picture of a long page at once
  // (headless Chromium does), hundreds of pictures before the page is ready.
  function show(cell) {
    var picture = cell.querySelector("img[data-src]");
    if (!picture) return;
    picture.src = picture.getAttribute("data-src");
    picture.removeAttribute("data-src");
    picture.hidden = false;
  }
  var watcher = null;
  if ("IntersectionObserver" in window) {
    watcher = new IntersectionObserver(function (entries) {
      entries.forEach(function (entry) {
        if (!entry.isIntersecting) return;
        show(entry.target);
        watcher.unobserve(entry.target);
      });
    }, {rootMargin: "400px"});
  }
  // The rows in the window have theirs at once, not a frame later.
  function watch(rows) {
    var cells = rows.querySelectorAll("td.screen");
    var beyond = !watcher;
    for (var i = 0; i < cells.length; ++i) {
      beyond = beyond || cells[i].getBoundingClientRect().top > window.innerHeight + 400;
      if (beyond && watcher) watcher.observe(cells[i]);
      else show(cells[i]);
    }
  }
  watch(table);

  // The filter keeps the rows whose name holds the text typed. On a fleet of
  // several pages it looks through every site: the list of all rows is
  // loaded at the first filter, and the rows that match, the first data-most
  // of them, stand in place of the page's own until the field is cleared.
  var field = document.getElementById("filter");
  var own = table.tBodies[0];
  var source = table.getAttribute("data-all");
  var most = Number(table.getAttribute("data-most"));
  var matches = document.getElementById("matches");
  var navs = document.querySelectorAll("nav.pages");
  var sites = null, names = null, loading = false, failed = false;
  function say(message, inPlace) {
    if (!matches) return;
    matches.textContent = message;
    matches.hidden = message === "";
    for (var i = 0; i < navs.length; ++i) navs[i].hidden = inPlace;
  }
  function nameOf(row) {
    return row.querySelector("td.name a").textContent.toLowerCase();
  }
  function filterOwn(text) {
    if (table.tBodies[0] !== own) table.replaceChild(own, table.tBodies[0]);
    for (var i = 0; i < own.rows.length; ++i) own.rows[i].hidden = text !== "" && nameOf(own.rows[i]).indexOf(text) < 0;
  }
  function apply() {
    var text = field.value.toLowerCase();
    if (!source || text === "" || failed) {
      filterOwn(text);
      say(failed && text !== "" ? "The list of all sites (" + source + ") did not load: only this page's rows are filtered." : "", false);
      return;
    }
    if (!sites) {
      if (!loading) {
        loading = true;
        var script = document.createElement("script");
        script.src = source;
        script.onerror = function () { failed = true; apply(); };
        document.body.appendChild(script);
      }
      say("Looking through all sites\u2026", true);
      return;
    }
    var found = [], count = 0;
    for (var i = 0; i < names.length; ++i) {
      if (names[i].indexOf(text) >= 0 && ++count <= most) found.push(sites[i][1]);
    }
    var rows = document.createElement("tbody");
    rows.innerHTML = found.join("");
    table.replaceChild(rows, table.tBodies[0]);
    watch(rows);
    say(count > most ? "The first " + most + " of " + count + " sites that match; type more of the name." :
        count === 1 ? "1 site matches." : count + " sites match.", true);
  }
  window.fleetSites = function (list) {
    sites = list;
    names = list.map(function (site) { return site[0].toLowerCase(); });
    apply();
  };
  field.hidden = false;
  field.addEventListener("input", apply);
  // "%xx" escapes of the address are decoded where they make text; a "%"
  // that starts none (#filter=50%) stays as it was typed.
  if (location.hash.indexOf("#filter=") === 0) {
    field.value = location.hash.slice(8).replace(/(%[0-9A-Fa-f]{2})+/g, function (escapes) {
      try { return decodeURIComponent(escapes); } catch (e) { return escapes; }
    });
  }
  apply();
})();
</script>)";

// One site's row. The page script finds its parts by this markup: "td.name a" for the filter,
// "td.screen" and "img[data-src]" for the pictures, so a change here needs the same change there.
// The picture starts hidden and without a src, and the noscript copy stands in for it where
// scripts do not run. Double braces escape a site's texts for HTML.
const char* const kRow = R"(<tr class="site {{stateClass}}">
<td class="name"><a href="{{link}}">{{name}}</a><div class="small">{{offset}}</div></td>
<td class="state">{{state}}<div class="small">{{stateDetail}}</div></td>
<td class="screen">{{#hasScreen}}<a href="{{screen}}"><img data-src="{{screen}}" alt="screen" width="160" hidden><noscript><img src="{{screen}}" alt="screen" width="160" loading="lazy"></noscript></a>{{/hasScreen}}{{^hasScreen}}none{{/hasScreen}}</td>
<td class="on-screen">{{onScreen}}<div class="small">{{onScreenSince}}</div></td>
<td class="content">{{contentVersion}}{{#behind}}<div class="behind">content behind</div>{{/behind}}</td>
<td class="sync">{{contentState}}<div class="small">{{contentSwitched}}</div></td>
<td class="player">{{playerVersion}}</td>
<td class="logs">{{lastNight}}<div class="small">{{missing}}</div></td>
<td class="failures">{{failures}}<div class="small">{{lastFailure}}</div></td>
<td class="alert">{{lastAlert}}</td>
<td class="disk">{{freeDisk}}</td>
<td class="commands">{{pending}}{{#late}}<div class="late-command">pending longer than two status intervals</div>{{/late}}<div class="small">{{commandLast}}</div></td>
<td class="override">{{override}}</td>
</tr>
)";

// The script hides every "nav.pages" while matches from the whole fleet stand in the table, so the
// class must stay as it is.
const char* const kNav = R"(<nav class="pages">Sites {{first}}–{{last}} of {{count}}, trouble first.
{{#hasPrevious}}<a href="{{previous}}" rel="prev">Previous</a>{{/hasPrevious}} Pages: {{#pages}}{{#current}}<strong>{{number}}</strong>{{/current}}{{^current}}<a href="{{file}}">{{number}}</a>{{/current}} {{/pages}}{{#hasNext}}<a href="{{next}}" rel="next">Next</a>{{/hasNext}}</nav>
)";

// Triple braces put in what is HTML already: the style, the navigation, the rows and the script;
// double braces there would show their markup as text. On a fleet of one page the table has no
// data-all, so the script's `source` is null and the filter only hides and shows the rows at hand.
const char* const kPage = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Fleet report{{#paged}}, sites {{first}}–{{last}}{{/paged}}</title>{{{style}}}</head>
<body>
<h1>Fleet report</h1>
<p>Made {{generated}} UTC. Each site's times are its own local time, with its offset from UTC beside its name.</p>
{{#hasContent}}<p id="content">{{#contentRead}}Published content: version {{published}}.{{/contentRead}}{{^contentRead}}Published content not read: {{contentWhy}}.{{/contentRead}}</p>
{{/hasContent}}<p id="summary">{{sitesCount}} sites: {{silent}} silent, {{late}} late, {{trouble}} with failures yesterday or missing days, {{#hasContent}}{{behind}} with content behind, {{/hasContent}}{{fine}} without trouble; {{onAir}} on air</p>
<p><input id="filter" type="search" placeholder="Filter by site name" aria-label="Filter by site name" hidden></p>
{{#paged}}<p id="matches" hidden></p>
{{{nav}}}{{/paged}}<table id="fleet"{{#paged}} data-all="{{allSites}}" data-most="{{most}}"{{/paged}}>
<thead><tr><th>Site</th><th>State</th><th>Screen</th><th>On the screen now</th><th>Content version</th><th>Content sync</th><th>Player version</th><th>Last night's logs</th><th>Failures yesterday</th><th>Last alert</th><th>Free disk</th><th>Commands</th><th>Override</th></tr></thead>
<tbody>
{{{rows}}}</tbody>
</table>
{{#paged}}{{{nav}}}{{/paged}}{{{pageScript}}}
</body></html>
)";

// The lower the number, the worse the site. fleetPages uses it both as its sort key and as the
// index into `ranks`.
int troubleRank(const FleetRow& row) { return static_cast<int>(fleetRank(row)); }

// A refused command file stands alone: its reason is returned before any pending ids are looked
// at. Otherwise the player's pending commands come first and the content's after them, joined by
// "; " only when both are there; with neither the cell is empty.
std::string pendingText(const FleetRow& row) {
    if (!row.commandFileRefused.empty()) return "command file refused: " + row.commandFileRefused;
    std::string text = row.commandsPending.empty() ? "" : "pending " + commandIdsText(row.commandsPending);
    if (!row.contentCommandsPending.empty()) {
        // The std::string is needed here: without it two plain character pointers would be added,
        // which does not compile.
        text += (text.empty() ? "" : "; ") + std::string("content pending ") + commandIdsText(row.contentCommandsPending);
    }
    return text;
}

// Fills the names kRow uses. An empty field becomes "unknown" where the reader should see that
// nothing is known, and stays empty where the cell or its small line may be blank.
data rowValues(const FleetRow& row) {
    data site;
    site.set("name", row.name);
    site.set("link", row.link);
    site.set("state", row.state);
    // A space in a class attribute parts two classes, so "on air" would become "on" and "air"; the
    // other states are used as they are.
    site.set("stateClass", row.state == "on air" ? "on-air" : row.state);
    site.set("stateDetail", row.stateDetail);
    site.set("offset", offsetText(row.utcOffset));
    site.set("hasScreen", !row.screen.empty());
    site.set("screen", row.screen);
    site.set("onScreen", row.onScreen.empty() ? "unknown" : row.onScreen);
    // The word goes with its value: without a time the line stays empty instead of showing a bare
    // "since". Missing days and the content's switch below do the same.
    site.set("onScreenSince", row.onScreenSince.empty() ? "" : "since " + row.onScreenSince);
    site.set("lastNight", row.lastNightArrived ? "arrived" : "missing");
    site.set("missing", row.missingDays.empty() ? "" : "missing days: " + row.missingDays);
    site.set("failures", row.failuresYesterday);
    site.set("lastFailure", row.lastFailure);
    site.set("freeDisk", row.freeDisk.empty() ? "unknown" : row.freeDisk);
    site.set("contentVersion", row.contentVersion);
    site.set("contentState", row.contentState);
    site.set("contentSwitched", row.contentSwitchedAt.empty() ? "" : "switched " + row.contentSwitchedAt);
    site.set("behind", row.contentBehind);
    site.set("playerVersion", row.playerVersion.empty() ? "unknown" : row.playerVersion);
    site.set("lastAlert", row.lastAlert);
    site.set("pending", pendingText(row));
    site.set("late", row.commandLate);
    site.set("commandLast", lastCommandsText(row.commandLast, row.contentCommandLast));
    site.set("override", row.overrideText);
    return site;
}

// Pages count from 0 here and from 1 for the reader: page 0 is index.html, page 1 is fleet-2.html,
// and no fleet-1.html is made. isFleetPageFile must know the names this gives.
std::string pageFile(size_t page) { return page == 0 ? "index.html" : "fleet-" + std::to_string(page + 1) + ".html"; }

// The links for one page, which counts from 0. With 50 rows a page and 120 sites, page 2 reads
// "Sites 101–120 of 120": 2 * 50 + 1 is the first, and the smaller of 120 and 150 the last.
std::string navHtml(size_t page, size_t pageCount, size_t rowsPerPage, size_t siteCount) {
    data pages{data::type::list};
    for (size_t p = 0; p < pageCount; ++p) {
        data link;
        link.set("number", std::to_string(p + 1));
        link.set("file", pageFile(p));
        link.set("current", p == page);
        pages.push_back(link);
    }
    data values;
    values.set("first", std::to_string(page * rowsPerPage + 1));
    values.set("last", std::to_string(std::min(siteCount, (page + 1) * rowsPerPage)));
    values.set("count", std::to_string(siteCount));
    values.set("hasPrevious", page > 0);
    values.set("previous", page > 0 ? pageFile(page - 1) : "");
    values.set("hasNext", page + 1 < pageCount);
    // On the last page this names a file that is not written, but hasNext is false there and the
    // template leaves the link out.
    values.set("next", pageFile(page + 1));
    values.set("pages", pages);
    return renderPage(kNav, values);
}

void appendUtf16(std::string& out, unsigned unit) {
    static const char hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(unit >> shift) & 0xF];
}

// `text` as a JavaScript string literal in ASCII alone, so that the file
// reads the same whatever encoding a browser takes it in. In single quotes:
// a row's markup is full of double ones, and its texts have none of either.
std::string jsString(const std::string& text) {
    std::string out = "'";
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            // The comma joins two appends under one if: a backslash, then the character itself.
            // These two alone could end the literal early or start an escape.
            if (c == '\'' || c == '\\') out += '\\', out += static_cast<char>(c);
            else if (c == '\n') out += "\\n";
            else if (c < 0x20 || c == 0x7F) appendUtf16(out, c);
            else out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The report's texts are UTF-8 already; a broken sequence, should
        // one come, is a replacement character rather than a broken file.
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // Keeps the bits of the first byte that belong to the code point; each byte that follows
        // adds six more. For "é", bytes C3 A9, C3 & 1F is 3, and 3 << 6 | 29 gives E9.
        unsigned point = length == 4 ? c & 0x07 : length == 3 ? c & 0x0F : c & 0x1F;
        // False for a continuation byte with no start before it (length 1) and for a sequence the
        // text's end cuts off, so the loop never reads past the end.
        bool whole = length > 1 && i + length <= text.size();
        for (int k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            whole = (next & 0xC0) == 0x80;
            point = point << 6 | (next & 0x3F);
        }
        if (!whole || point > 0x10FFFF) {
            appendUtf16(out, 0xFFFD);
            ++i;
            continue;
        }
        if (point >= 0x10000) {
            appendUtf16(out, 0xD800 + ((point - 0x10000) >> 10));
            appendUtf16(out, 0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            appendUtf16(out, point);
        }
        i += length;
    }
    return out + "'";
}

}  // namespace

// Sorts its own copy of the rows, renders each once, then deals the finished rows out to pages.
// The result starts with index.html, which is there even for an empty fleet; with more than one
// page the list of all sites comes last.
std::vector<PageFile> fleetPages(std::vector<FleetRow> rows, const std::string& generatedUtc,
                                 const PublishedContent& published, size_t rowsPerPage) {
    // A zero would divide by zero in the page count below.
    rowsPerPage = std::max<size_t>(rowsPerPage, 1);
    // Worst rank first, then by name as a person orders them: a silent "Site 2" before a silent
    // "Site 10", and both before any late site. Stable, so rows equal in both keep the order they
    // came in.
    std::stable_sort(rows.begin(), rows.end(), [](const FleetRow& a, const FleetRow& b) {
        const int rankA = troubleRank(a), rankB = troubleRank(b);
        return rankA != rankB ? rankA < rankB : naturalLess(a.name, b.name);
    });
    // Two counts of the same rows. `counts` goes by state alone, its last place taking whatever is
    // neither "on air" nor "late"; `ranks` puts each site under its worst trouble only, so a late
    // site with failures is not counted under trouble.
    int counts[3] = {};
    int ranks[5] = {};
    mustache rowTemplate{kRow};
    std::vector<std::string> rowHtml;
    rowHtml.reserve(rows.size());
    for (const FleetRow& row : rows) {
        ++ranks[troubleRank(row)];
        counts[row.state == "on air" ? 0 : row.state == "late" ? 1 : 2]++;
        // Kept for two uses: the page the row falls on and, on a paged fleet, the list the filter
        // loads, so both show the same markup.
        rowHtml.push_back(rowTemplate.render(rowValues(row)));
    }
    // Rounds up: 120 rows at 50 a page give 169 / 50, so 3, while 100 give 149 / 50, so 2. No rows
    // would give 0, hence the floor of one page.
    const size_t pageCount = std::max<size_t>(1, (rows.size() + rowsPerPage - 1) / rowsPerPage);
    const bool paged = pageCount > 1;
    data values;
    values.set("style", kPageStyle);
    values.set("generated", generatedUtc);
    values.set("onAir", std::to_string(counts[0]));
    values.set("late", std::to_string(counts[1]));
    values.set("silent", std::to_string(counts[2]));
    // The indexes 2, 3 and 4 are Trouble, ContentBehind and Fine by their order in FleetRank; a
    // rank added or moved there must be followed here and in the size of `ranks`.
    values.set("trouble", std::to_string(ranks[2]));
    values.set("behind", std::to_string(ranks[3]));
    values.set("fine", std::to_string(ranks[4]));
    values.set("hasContent", published.given);
    values.set("contentRead", published.read);
    values.set("published", published.version);
    values.set("contentWhy", published.why);
    values.set("sitesCount", std::to_string(rows.size()));
    values.set("pageScript", kPageScript);
    values.set("paged", paged);
    values.set("allSites", kAllSites);
    // The filter shows at most one page's worth of matches, however many sites match.
    values.set("most", std::to_string(rowsPerPage));

    std::vector<PageFile> files;
    mustache pageTemplate{kPage};
    for (size_t page = 0; page < pageCount; ++page) {
        const size_t first = page * rowsPerPage, last = std::min(rows.size(), first + rowsPerPage);
        std::string html;
        for (size_t i = first; i < last; ++i) html += rowHtml[i];
        values.set("rows", html);
        // The template shows these two only when paged, so the 1 and 0 of an empty fleet do not
        // reach its page.
        values.set("first", std::to_string(first + 1));
        values.set("last", std::to_string(last));
        if (paged) values.set("nav", navHtml(page, pageCount, rowsPerPage, rows.size()));
        files.push_back({pageFile(page), pageTemplate.render(values)});
    }
    if (paged) {
        // The file is a call of the function the page script sets as window.fleetSites, with a
        // pair of name and row markup for each site. They stand in the pages' order, so when
        // matches are cut to data-most, the sites in the worst state are the ones kept.
        std::string script = "fleetSites([\n";
        for (size_t i = 0; i < rows.size(); ++i) {
            script += "[" + jsString(rows[i].name) + "," + jsString(rowHtml[i]) + "]" + (i + 1 < rows.size() ? ",\n" : "\n");
        }
        files.push_back({kAllSites, script + "]);\n"});
    }
    return files;
}

// Tells the names fleetPages gives its further files, whatever their number, from others:
// "fleet-12.html" and the list of all sites are true, "fleet.json" and index.html false.
bool isFleetPageFile(const std::string& name) {
    if (name == kAllSites) return true;
    const std::string head = "fleet-", tail = ".html";
    // The length is tested first: it keeps the subtraction for the tail from wrapping below zero
    // and leaves at least one character between head and tail, so "fleet-.html" is refused.
    if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    return std::all_of(name.begin() + head.size(), name.end() - tail.size(), [](char c) { return c >= '0' && c <= '9'; });
}
