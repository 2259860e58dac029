#include "report/core/pages.h"

#include <algorithm>
#include <kainjow/mustache.hpp>

#include "report/core/calendar.h"
#include "report/core/fleet_rank.h"

using kainjow::mustache::data;
using kainjow::mustache::mustache;

namespace {

const char* const kStyle = R"(<style>
body { font-family: sans-serif; margin: 1.5em; color: #222; }
table { border-collapse: collapse; }
th, td { border-bottom: 1px solid #ccc; padding: 0.3em 0.6em; text-align: left; vertical-align: top; }
td.number { text-align: right; }
.small { font-size: 0.8em; color: #666; }
tr.on-air td.state { background: #c8f0c8; }
tr.late td.state { background: #fbe7a1; }
tr.silent td.state { background: #f4b6b6; }
td.content .behind { font-weight: bold; color: #9a4a00; }
svg .bar { fill: #4a7ab5; }
svg .gap { fill: #e04040; fill-opacity: 0.35; }
</style>)";

std::string render(const std::string& text, const data& values) {
    mustache page{text};
    return page.render(values);
}

std::string offsetText(const std::string& offset) {
    return offset.empty() ? "site's local time, UTC offset unknown" : "site's local time, UTC" + offset;
}

// The fleet page's scripts. The filter hides rows whose name lacks the text
// typed; the pictures come as their rows near the window. Without scripts
// the field stays hidden, every row shows, and so does every picture.
const char* const kPageScript = R"(<script>
(function () {
  var field = document.getElementById("filter");
  var rows = document.querySelectorAll("#fleet tr.site");
  function apply() {
    var text = field.value.toLowerCase();
    for (var i = 0; i < rows.length; ++i) {
      var name = rows[i].querySelector("td.name a").textContent.toLowerCase();
      rows[i].hidden = text !== "" && name.indexOf(text) < 0;
    }
  }
  field.hidden = false;
  field.addEventListener("input", apply);
  if (location.hash.indexOf("#filter=") === 0) field.value = decodeURIComponent(location.hash.slice(8));
  apply();
})();
// A screen picture is fetched once its row comes near the window: a
// browser may fetch every loading="lazy" picture of a long page at once
// (headless Chromium does), a thousand pictures before the page is ready.
(function () {
  var cells = document.querySelectorAll("#fleet td.screen");
  function show(cell) {
    var picture = cell.querySelector("img[data-src]");
    if (!picture) return;
    picture.src = picture.getAttribute("data-src");
    picture.removeAttribute("data-src");
    picture.hidden = false;
  }
  if (!("IntersectionObserver" in window)) {
    for (var i = 0; i < cells.length; ++i) show(cells[i]);
    return;
  }
  var watcher = new IntersectionObserver(function (entries) {
    entries.forEach(function (entry) {
      if (!entry.isIntersecting) return;
      show(entry.target);
      watcher.unobserve(entry.target);
    });
  }, {rootMargin: "400px"});
  for (var j = 0; j < cells.length; ++j) watcher.observe(cells[j]);
})();
</script>)";

int troubleRank(const FleetRow& row) { return static_cast<int>(fleetRank(row)); }

}  // namespace

std::string fleetPageHtml(std::vector<FleetRow> rows, const std::string& generatedUtc, const PublishedContent& published) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const FleetRow& a, const FleetRow& b) { return troubleRank(a) < troubleRank(b); });
    data sites{data::type::list};
    int counts[3] = {};
    int ranks[5] = {};
    for (const FleetRow& row : rows) {
        ++ranks[troubleRank(row)];
        data site;
        site.set("name", row.name);
        site.set("link", row.link);
        site.set("state", row.state);
        site.set("stateClass", row.state == "on air" ? "on-air" : row.state);
        counts[row.state == "on air" ? 0 : row.state == "late" ? 1 : 2]++;
        site.set("stateDetail", row.stateDetail);
        site.set("offset", offsetText(row.utcOffset));
        site.set("hasScreen", !row.screen.empty());
        site.set("screen", row.screen);
        site.set("onScreen", row.onScreen.empty() ? "unknown" : row.onScreen);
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
        sites.push_back(site);
    }
    data values;
    values.set("style", kStyle);
    values.set("generated", generatedUtc);
    values.set("sites", sites);
    values.set("onAir", std::to_string(counts[0]));
    values.set("late", std::to_string(counts[1]));
    values.set("silent", std::to_string(counts[2]));
    values.set("trouble", std::to_string(ranks[2]));
    values.set("behind", std::to_string(ranks[3]));
    values.set("fine", std::to_string(ranks[4]));
    values.set("hasContent", published.given);
    values.set("contentRead", published.read);
    values.set("published", published.version);
    values.set("contentWhy", published.why);
    values.set("sitesCount", std::to_string(rows.size()));
    values.set("pageScript", kPageScript);
    return render(R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Fleet report</title>{{{style}}}</head>
<body>
<h1>Fleet report</h1>
<p>Made {{generated}} UTC. Each site's times are its own local time, with its offset from UTC beside its name.</p>
{{#hasContent}}<p id="content">{{#contentRead}}Published content: version {{published}}.{{/contentRead}}{{^contentRead}}Published content not read: {{contentWhy}}.{{/contentRead}}</p>
{{/hasContent}}<p id="summary">{{sitesCount}} sites: {{silent}} silent, {{late}} late, {{trouble}} with failures yesterday or missing days, {{#hasContent}}{{behind}} with content behind, {{/hasContent}}{{fine}} without trouble; {{onAir}} on air</p>
<p><input id="filter" type="search" placeholder="Filter by site name" aria-label="Filter by site name" hidden></p>
<table id="fleet">
<thead><tr><th>Site</th><th>State</th><th>Screen</th><th>On the screen now</th><th>Content</th><th>Last night's logs</th><th>Failures yesterday</th><th>Free disk</th></tr></thead>
<tbody>
{{#sites}}<tr class="site {{stateClass}}">
<td class="name"><a href="{{link}}">{{name}}</a><div class="small">{{offset}}</div></td>
<td class="state">{{state}}<div class="small">{{stateDetail}}</div></td>
<td class="screen">{{#hasScreen}}<a href="{{screen}}"><img data-src="{{screen}}" alt="screen" width="160" hidden><noscript><img src="{{screen}}" alt="screen" width="160" loading="lazy"></noscript></a>{{/hasScreen}}{{^hasScreen}}none{{/hasScreen}}</td>
<td class="on-screen">{{onScreen}}<div class="small">{{onScreenSince}}</div></td>
<td class="content">{{contentVersion}}<div class="small">{{contentState}}</div><div class="small">{{contentSwitched}}</div>{{#behind}}<div class="behind">content behind</div>{{/behind}}</td>
<td class="logs">{{lastNight}}<div class="small">{{missing}}</div></td>
<td class="failures">{{failures}}<div class="small">{{lastFailure}}</div></td>
<td class="disk">{{freeDisk}}</td>
</tr>
{{/sites}}</tbody>
</table>
{{{pageScript}}}
</body></html>
)", values);
}

std::string hourlyChartSvg(const std::vector<ChartDay>& week) {
    constexpr int kBar = 5, kHeight = 120, kLeft = 40, kTop = 10, kBottom = 30;
    int64_t highest = 1;
    for (const ChartDay& day : week) highest = std::max(highest, *std::max_element(day.perHour, day.perHour + 24));
    data bars{data::type::list}, gaps{data::type::list}, labels{data::type::list};
    for (size_t d = 0; d < week.size(); ++d) {
        const ChartDay& day = week[d];
        const int dayLeft = kLeft + static_cast<int>(d) * 24 * kBar;
        data label;
        label.set("x", std::to_string(dayLeft + 2));
        label.set("text", day.day);
        labels.push_back(label);
        for (int h = 0; h < 24; ++h) {
            const int height = static_cast<int>(day.perHour[h] * kHeight / highest);
            data bar;
            bar.set("x", std::to_string(dayLeft + h * kBar));
            bar.set("y", std::to_string(kTop + kHeight - height));
            bar.set("height", std::to_string(height));
            bar.set("title", day.day + " " + clockTime(h * 3600).substr(0, 5) + ": " + std::to_string(day.perHour[h]) +
                                 " plays");
            bars.push_back(bar);
        }
        for (int h : day.gaps) {
            data gap;
            gap.set("x", std::to_string(dayLeft + h * kBar));
            gap.set("title", day.day + " " + clockTime(h * 3600).substr(0, 5) + ": no show line while the show was on");
            gaps.push_back(gap);
        }
    }
    data values;
    values.set("width", std::to_string(kLeft + static_cast<int>(week.size()) * 24 * kBar + 10));
    values.set("height", std::to_string(kTop + kHeight + kBottom));
    values.set("base", std::to_string(kTop + kHeight));
    values.set("labelY", std::to_string(kTop + kHeight + 16));
    values.set("top", std::to_string(kTop));
    values.set("chartHeight", std::to_string(kHeight));
    values.set("highest", std::to_string(highest));
    values.set("bars", bars);
    values.set("gaps", gaps);
    values.set("labels", labels);
    values.set("barWidth", std::to_string(kBar - 1));
    values.set("gapWidth", std::to_string(kBar));
    return render(R"(<svg xmlns="http://www.w3.org/2000/svg" class="chart" width="{{width}}" height="{{height}}" role="img" aria-label="plays per hour, last 7 days">
<text x="2" y="{{top}}" font-size="10" dominant-baseline="hanging">{{highest}}</text>
<line x1="38" y1="{{base}}" x2="{{width}}" y2="{{base}}" stroke="#888"/>
{{#gaps}}<rect class="gap" x="{{x}}" y="{{top}}" width="{{gapWidth}}" height="{{chartHeight}}"><title>{{title}}</title></rect>
{{/gaps}}{{#bars}}<rect class="bar" x="{{x}}" y="{{y}}" width="{{barWidth}}" height="{{height}}"><title>{{title}}</title></rect>
{{/bars}}{{#labels}}<text x="{{x}}" y="{{labelY}}" font-size="10">{{text}}</text>
{{/labels}}</svg>)", values);
}

std::string sitePageHtml(const SitePage& page) {
    data gapDays{data::type::list}, days{data::type::list};
    for (const ChartDay& day : page.week) {
        if (day.gaps.empty()) continue;
        std::string hours;
        for (int h : day.gaps) hours += (hours.empty() ? "" : ", ") + clockTime(h * 3600).substr(0, 5);
        data gap;
        gap.set("day", day.day);
        gap.set("hours", hours);
        gapDays.push_back(gap);
    }
    for (const SitePage::DayLink& link : page.days) {
        data day;
        day.set("day", link.day);
        day.set("plays", std::to_string(link.plays));
        days.push_back(day);
    }
    data values;
    values.set("style", kStyle);
    values.set("name", page.name);
    values.set("state", page.state);
    values.set("offset", offsetText(page.utcOffset));
    values.set("chart", hourlyChartSvg(page.week));
    values.set("gapDays", gapDays);
    values.set("hasGaps", !gapDays.is_empty_list());
    values.set("days", days);
    return render(R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Proof of play: {{name}}</title>{{{style}}}</head>
<body>
<p><a href="../../index.html">Fleet</a></p>
<h1>Proof of play: {{name}}</h1>
<p>State: {{state}}. Times are the {{offset}}.</p>
<h2>Plays per hour, last 7 days</h2>
{{{chart}}}
{{#hasGaps}}<h3>Gaps: hours with no show line while the show was on</h3>
<ul id="gaps">{{#gapDays}}<li>{{day}}: {{hours}}</li>{{/gapDays}}</ul>{{/hasGaps}}
<h2>Days</h2>
<table id="days"><thead><tr><th>Day</th><th>Plays</th><th>CSV</th></tr></thead><tbody>
{{#days}}<tr><td><a href="{{day}}.html">{{day}}</a></td><td class="number">{{plays}}</td><td><a href="{{day}}.csv">{{day}}.csv</a></td></tr>
{{/days}}</tbody></table>
</body></html>
)", values);
}

std::string dayPageHtml(const std::string& site, const std::string& day, const std::string& utcOffset,
                        const std::vector<ItemPlays>& items) {
    data rows{data::type::list};
    int64_t total = 0;
    for (const ItemPlays& item : items) {
        data row;
        row.set("item", item.item);
        row.set("plays", std::to_string(item.plays));
        row.set("first", clockTime(item.first));
        row.set("last", clockTime(item.last));
        rows.push_back(row);
        total += item.plays;
    }
    data values;
    values.set("style", kStyle);
    values.set("site", site);
    values.set("day", day);
    values.set("offset", offsetText(utcOffset));
    values.set("rows", rows);
    values.set("total", std::to_string(total));
    return render(R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Proof of play: {{site}}, {{day}}</title>{{{style}}}</head>
<body>
<p><a href="../../index.html">Fleet</a> / <a href="index.html">{{site}}</a></p>
<h1>Proof of play: {{site}}, {{day}}</h1>
<p>Times are the {{offset}}. <a href="{{day}}.csv">CSV</a></p>
<table id="plays"><thead><tr><th>Item</th><th>Plays</th><th>First</th><th>Last</th></tr></thead><tbody>
{{#rows}}<tr><td class="item">{{item}}</td><td class="number">{{plays}}</td><td>{{first}}</td><td>{{last}}</td></tr>
{{/rows}}</tbody>
<tfoot><tr><th>All items</th><td class="number">{{total}}</td><td></td><td></td></tr></tfoot></table>
</body></html>
)", values);
}
