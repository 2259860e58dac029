#include "report/core/pages.h"

#include <algorithm>

#include "report/core/calendar.h"
#include "report/core/page_parts.h"

using kainjow::mustache::data;
using kainjow::mustache::mustache;

const char* const kPageStyle = R"(<style>
body { font-family: sans-serif; margin: 1.5em; color: #222; }
table { border-collapse: collapse; }
th, td { border-bottom: 1px solid #ccc; padding: 0.3em 0.6em; text-align: left; vertical-align: top; }
td.number { text-align: right; }
.small { font-size: 0.8em; color: #666; }
tr.on-air td.state { background: #c8f0c8; }
tr.late td.state { background: #fbe7a1; }
tr.silent td.state { background: #f4b6b6; }
nav.pages { margin: 0.8em 0; }
nav.pages a, nav.pages strong { margin-right: 0.4em; }
td.content .behind, .late-command { font-weight: bold; color: #9a4a00; }
svg .bar { fill: #4a7ab5; }
svg .gap { fill: #e04040; fill-opacity: 0.35; }
</style>)";

std::string renderPage(const std::string& text, const data& values) {
    mustache page{text};
    return page.render(values);
}

std::string offsetText(const std::string& offset) {
    return offset.empty() ? "site's local time, UTC offset unknown" : "site's local time, UTC" + offset;
}

std::string commandIdsText(const std::vector<int64_t>& ids) {
    std::string text;
    for (const int64_t id : ids) text += (text.empty() ? "" : ", ") + std::to_string(id);
    return text;
}

std::string lastCommandsText(const std::string& siteLast, const std::string& contentLast) {
    std::string text = siteLast.empty() ? "" : "last: " + siteLast;
    if (!contentLast.empty()) text += (text.empty() ? "" : "; ") + std::string("content folder's last: ") + contentLast;
    return text;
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
    return renderPage(R"(<svg xmlns="http://www.w3.org/2000/svg" class="chart" width="{{width}}" height="{{height}}" role="img" aria-label="plays per hour, last 7 days">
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
    values.set("style", kPageStyle);
    values.set("name", page.name);
    values.set("state", page.state);
    values.set("offset", offsetText(page.utcOffset));
    values.set("chart", hourlyChartSvg(page.week));
    values.set("gapDays", gapDays);
    values.set("hasGaps", !gapDays.is_empty_list());
    values.set("days", days);
    const SiteCommands& commands = page.commands;
    const auto orNone = [](const std::string& text) { return text.empty() ? std::string("none") : text; };
    values.set("pending", commands.siteFileRefused.empty() ? orNone(commandIdsText(commands.pending))
                                                           : "command file refused: " + commands.siteFileRefused);
    values.set("contentPending", orNone(commandIdsText(commands.contentPending)));
    values.set("last", orNone(commands.last));
    values.set("contentLast", orNone(commands.contentLast));
    values.set("override", orNone(commands.overrideText));
    values.set("late", commands.late);
    return renderPage(R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Proof of play: {{name}}</title>{{{style}}}</head>
<body>
<p><a href="../../index.html">Fleet</a></p>
<h1>Proof of play: {{name}}</h1>
<p>State: {{state}}. Times are the {{offset}}.</p>
<h2>Plays per hour, last 7 days</h2>
{{{chart}}}
{{#hasGaps}}<h3>Gaps: hours with no show line while the show was on</h3>
<ul id="gaps">{{#gapDays}}<li>{{day}}: {{hours}}</li>{{/gapDays}}</ul>{{/hasGaps}}
<h2>Commands</h2>
<table id="commands"><tbody>
<tr><th>Pending in the site's file</th><td>{{pending}}</td></tr>
<tr><th>Pending in the content folder's file</th><td>{{contentPending}}</td></tr>
<tr><th>Last reported of the site's file</th><td>{{last}}</td></tr>
<tr><th>Last reported of the content folder's file</th><td>{{contentLast}}</td></tr>
<tr><th>Override</th><td>{{override}}</td></tr>
</tbody></table>
{{#late}}<p class="late-command">A command is pending longer than two status intervals.</p>
{{/late}}<h2>Days</h2>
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
    values.set("style", kPageStyle);
    values.set("site", site);
    values.set("day", day);
    values.set("offset", offsetText(utcOffset));
    values.set("rows", rows);
    values.set("total", std::to_string(total));
    return renderPage(R"(<!DOCTYPE html>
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
