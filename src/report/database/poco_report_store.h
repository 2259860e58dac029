// The report's store in a database through Poco's data layer: an SQLite file
// beside the pages for one report machine, or a PostgreSQL server that
// several report machines and other tools share. The same statements serve
// both; only the key type and the placeholders differ.
#pragma once

#include <memory>
#include <string>

#include <Poco/Data/Session.h>

#include "report/core/report_store.h"

class PocoReportStore : public ReportStore {
public:
    // Opens (creating when missing) the SQLite database file at `path`.
    static std::unique_ptr<PocoReportStore> openSqlite(const std::string& path);
    // Connects with a libpq connection string, e.g. "host=/run/postgresql
    // dbname=tovashel_report" or "postgresql://user@host:5432/db".
    static std::unique_ptr<PocoReportStore> openPostgres(const std::string& connection);

    void begin() override;
    void commit() override;
    std::optional<StoredFile> file(const std::string& site, const std::string& name) override;
    int64_t saveFile(const std::string& site, const std::string& name, const StoredFile& file) override;
    void forgetCounts(int64_t fileId) override;
    void addPlays(int64_t fileId, const std::string& site, const std::vector<HourPlays>& plays) override;
    void addFailures(int64_t fileId, const std::string& site, const std::vector<DayFailures>& failures) override;
    void setUtcOffset(const std::string& site, const std::string& offset) override;
    std::string utcOffset(const std::string& site) override;
    std::string serverFolder() override;
    void setServerFolder(const std::string& folder) override;
    std::vector<ItemPlays> plays(const std::string& site, const std::string& from, const std::string& to) override;
    std::vector<HourCount> hourly(const std::string& site, const std::string& from, const std::string& to) override;
    void moveSite(const std::string& from, const std::string& to) override;
    DayFailures failures(const std::string& site, const std::string& day) override;
    int64_t sizeBytes() override;

private:
    PocoReportStore(Poco::Data::Session session, bool postgres, std::string path);
    void createTables();
    // `?` placeholders as the connector wants them ($1, $2, ... for PostgreSQL).
    std::string sql(const std::string& text) const;

    Poco::Data::Session session_;
    bool postgres_;
    std::string path_;
};
