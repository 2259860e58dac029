// The channels of the alerts on this machine: the system's sendmail
// interface, which every MTA and the small relays (msmtp, dma) provide, and
// HTTPS posts through libcurl for webhooks and Alertmanager.
#pragma once

#include <string>

#include "report/core/alert_run.h"

class SystemNoticeSender : public NoticeSender {
public:
    std::string sendMail(const std::string& sendmail, const std::string& message) override;
    std::string postWebhook(const std::string& url, const std::string& json) override;
    std::string postAlerts(const std::string& alertmanagerUrl, const std::string& json) override;
};

// Runs `sendmail -t -oi` without a shell, the message on its standard input:
// empty when it exited 0, else its exit and the first line it wrote on
// stderr. A sendmail that takes longer than `timeoutSeconds` is killed.
std::string runSendmail(const std::string& sendmail, const std::string& message, int timeoutSeconds = 60);

// POSTs `json` to `url`, the certificate checked. The error never holds the
// address: a webhook's path is its secret.
std::string postJson(const std::string& url, const std::string& json, int timeoutSeconds = 20);
