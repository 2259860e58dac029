// What the alerts have told, kept in the state folder (tovashel-report.alerts)
// so that each change of a site's trouble is told once across runs, restarts
// and a run that dies midway: per site and kind whether the last notice said
// "in trouble", and the notices decided but not yet known sent (the outbox).
// A run writes the outbox before it sends, and takes a notice out once its
// channel took it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "report/core/alerts_config.h"

// Per site and kind of trouble.
struct Watch {
    std::string site;  // the folder's name, bytes
    TroubleKind kind = TroubleKind::Silent;
    int64_t startedAt = 0;  // when the trouble began (or was first seen); 0 while clear
    bool told = false;      // the last notice said "in trouble"
    int64_t toldSince = 0;  // its "since"
    std::string detail;     // what it said, for Alertmanager's refresh
};

// One change of one site, as its notice tells it.
struct Change {
    std::string site;  // the folder's name, bytes
    std::string shown, slug;
    TroubleKind kind = TroubleKind::Silent;
    bool trouble = true;  // entered it; false: left it
    int64_t since = 0;
    std::string offset;  // the site's, "+01:00"; empty when unknown
    std::string detail, onScreen, lastFailure;
};

enum class Channel { Mail, Webhook, Alertmanager };

struct Notice {
    int64_t id = 0;
    Channel channel = Channel::Mail;
    std::string target;  // the addresses of a mail
    int64_t decidedAt = 0;
    int tries = 0;
    // Every site silent at once: the server's side more likely than the screens.
    bool serverSide = false;
    std::vector<Change> changes;  // more than one: a digest
};

struct LastNotice {
    int64_t at = 0;
    std::string what;  // "silent since 09:12"
};

struct AlertState {
    int64_t nextId = 1;
    std::vector<Watch> watches;
    std::vector<Notice> outbox;
    std::map<std::string, LastNotice> lastSent;  // by folder name

    Watch& watch(const std::string& site, TroubleKind kind);
};

struct AlertStateRead {
    AlertState state;
    bool ok = true;
    std::string error;
};

// A missing file is an empty state; a file that is not one is an error.
AlertStateRead readAlertState(const std::string& path);
std::string alertStateText(const AlertState& state);
bool parseAlertState(const std::string& text, AlertState& state);
// Through common/'s durable writer; false (errno set) when it failed.
bool writeAlertState(const std::string& path, const AlertState& state, std::string* failedAt = nullptr);
