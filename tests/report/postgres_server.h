// A private PostgreSQL server for a test: its own cluster in a temporary
// folder, reached only through a socket in that folder, stopped and removed
// at the end.
#pragma once

#include <string>

class PostgresServer {
public:
    PostgresServer() = default;
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    static bool available();  // the server's programs are installed
    // An empty text once it accepts connections, else what went wrong.
    std::string start();
    std::string connection() const;

private:
    std::string folder_;
    std::string user_;
    bool running_ = false;
};
