#include "tests/local/reports/sql_databases.h"

#include <glob.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sql_test {

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

std::string tables_script() { return read_file(KELO_TEST_DATA_DIR "/zef_kelo_local_tables.sql"); }

// Runs a shell command; its standard output, or runtime_error with the
// command's error output when it fails.
std::string run_command(const std::string& command, const std::string& error_file) {
  FILE* pipe = popen((command + " 2>" + error_file).c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = pclose(pipe);
  if (status != 0) {
    std::string errors;
    try {
      errors = read_file(error_file);
    } catch (const std::exception&) {
    }
    throw std::runtime_error("failed (" + std::to_string(status) + "): " + command + "\n" + errors);
  }
  return output;
}

std::string real_text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

class SQLite : public Database {
 public:
  SQLite() {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw std::runtime_error("sqlite3_open");
    run("pragma foreign_keys = on;");
    run(tables_script());
  }
  ~SQLite() override { sqlite3_close(db_); }
  std::string name() const override { return "SQLite"; }

  void run(const std::string& script) override {
    char* error = nullptr;
    if (sqlite3_exec(db_, script.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error != nullptr ? error : "unknown error";
      sqlite3_free(error);
      sqlite3_exec(db_, "rollback;", nullptr, nullptr, nullptr);
      throw std::runtime_error("SQLite: " + message);
    }
  }

  // Every statement of the text in turn, their rows one after another.
  Rows query(const std::string& select) override {
    Rows rows;
    const char* next = select.c_str();
    while (*next != '\0') {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db_, next, -1, &statement, &next) != SQLITE_OK)
        throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db_));
      if (statement == nullptr) continue;  // only white space was left
      int status;
      while ((status = sqlite3_step(statement)) == SQLITE_ROW) rows.push_back(row(statement));
      sqlite3_finalize(statement);
      if (status != SQLITE_DONE)
        throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db_));
    }
    return rows;
  }

 private:
  static Row row(sqlite3_stmt* statement) {
    Row row;
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
      switch (sqlite3_column_type(statement, c)) {
        case SQLITE_NULL:
          row.push_back(null_value);
          break;
        case SQLITE_FLOAT:
          row.push_back(real_text(sqlite3_column_double(statement, c)));
          break;
        default: {
          const auto* text = sqlite3_column_text(statement, c);
          row.emplace_back(reinterpret_cast<const char*>(text),
                           static_cast<std::size_t>(sqlite3_column_bytes(statement, c)));
        }
      }
    }
    return row;
  }

  sqlite3* db_ = nullptr;
};

// The PostgreSQL server of this test program: started on first use, stopped
// by the test environment at the end of the program, also after failures.
class PostgresServer {
 public:
  static PostgresServer& get() {
    static PostgresServer server;
    if (!server.started_) server.start();
    running_ = &server;
    return server;
  }
  // Stops the server when one was started; the test environment calls it
  // at the end of the program, whatever the tests did.
  static void stop_running() {
    if (running_ != nullptr && running_->started_) running_->stop();
  }
  ~PostgresServer() {
    if (started_) stop();
  }

  // A new database with the tables.
  std::string create_database() {
    const std::string name = "kelo_" + std::to_string(++databases_);
    psql("postgres", "create database " + name + ";");
    psql(name, tables_script());
    return name;
  }

  // Runs a script with psql, stopping at the first error; returns what psql
  // printed (fields separated by 0x1f, rows ended by a zero byte).
  std::string psql(const std::string& database, const std::string& script) {
    const std::string file = dir_ + "/script.sql";
    write_file(file, script);
    return run_command(bin_ + "/psql -X -q -A -t -P null='" + null_value +
                           "' -P recordsep_zero -F '\x1f' -v ON_ERROR_STOP=1 -h " + dir_ +
                           " -U postgres -d " + database + " -f " + file,
                       dir_ + "/psql.err");
  }

 private:
  void start();
  void stop();
  // A server command, as the unprivileged server user when run as root:
  // the server refuses to run as root.
  std::string as_server_user(const std::string& command) const {
    return user_.empty() ? command : "runuser -u " + user_ + " -- " + command;
  }

  static inline PostgresServer* running_ = nullptr;
  bool started_ = false;
  std::string bin_, dir_, user_;
  int databases_ = 0;
};

std::string postgres_bin_dir() {
  try {
    std::string dir = run_command("pg_config --bindir", "/dev/null");
    while (!dir.empty() && (dir.back() == '\n' || dir.back() == ' ')) dir.pop_back();
    if (access((dir + "/initdb").c_str(), X_OK) == 0) return dir;
  } catch (const std::exception&) {
  }
  glob_t found;
  std::string dir;
  if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0 && found.gl_pathc > 0) {
    dir = found.gl_pathv[found.gl_pathc - 1];
    dir.erase(dir.size() - std::string("/initdb").size());
  }
  globfree(&found);
  if (dir.empty()) throw std::runtime_error("PostgreSQL (initdb) is not installed");
  return dir;
}

void PostgresServer::start() {
  bin_ = postgres_bin_dir();
  char pattern[] = "/tmp/kelo-postgres-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  dir_ = pattern;
  if (geteuid() == 0) {
    const passwd* pw = getpwnam("postgres");
    if (pw == nullptr) pw = getpwnam("nobody");
    if (pw == nullptr) throw std::runtime_error("no unprivileged user for the server");
    user_ = pw->pw_name;
    if (chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) throw std::runtime_error("chown");
  }
  run_command(as_server_user(bin_ + "/initdb -D " + dir_ +
                             "/data -A trust -U postgres -E UTF8 "
                             "--locale=C.UTF-8 --no-instructions --no-sync") +
                  " > /dev/null",
              dir_ + "/initdb.err");
  started_ = true;  // from here on the folder must go again
  // -w -t: waits until the server takes connections; pg_ctl's own limit of
  // 60 s may pass on a machine busy with other work.
  run_command(
      as_server_user(bin_ + "/pg_ctl -D " + dir_ + "/data -l " + dir_ +
                     "/data/server.log -w -t 600 -o \"-k " + dir_ +
                     " -c listen_addresses=''"
                     // a database of the tests: nothing to keep across a crash
                     " -c fsync=off -c synchronous_commit=off -c full_page_writes=off\" start") +
          " > /dev/null",
      dir_ + "/pg_ctl.err");
}

void PostgresServer::stop() {
  started_ = false;
  std::system((as_server_user(bin_ + "/pg_ctl -D " + dir_ + "/data -m immediate stop") +
               " > /dev/null 2>&1")
                  .c_str());
  std::system(("rm -rf " + dir_).c_str());
}

class PostgresDatabase : public Database {
 public:
  PostgresDatabase() : server_(PostgresServer::get()), name_(server_.create_database()) {}
  std::string name() const override { return "PostgreSQL"; }
  void run(const std::string& script) override { server_.psql(name_, script); }
  Rows query(const std::string& select) override {
    const std::string output = server_.psql(name_, select);
    Rows rows;
    std::size_t begin = 0;
    while (begin < output.size()) {
      const std::size_t end = output.find('\0', begin);
      const std::string record = output.substr(begin, end - begin);
      Row row;
      std::size_t field = 0;
      while (true) {
        const std::size_t next = record.find('\x1f', field);
        row.push_back(record.substr(field, next - field));
        if (next == std::string::npos) break;
        field = next + 1;
      }
      rows.push_back(row);
      if (end == std::string::npos) break;
      begin = end + 1;
    }
    return rows;
  }

 private:
  PostgresServer& server_;
  std::string name_;
};

class StopPostgres : public ::testing::Environment {
 public:
  void TearDown() override { PostgresServer::stop_running(); }
};
::testing::Environment* const stop_postgres = ::testing::AddGlobalTestEnvironment(new StopPostgres);

}  // namespace

std::unique_ptr<Database> open_sqlite() { return std::make_unique<SQLite>(); }
std::unique_ptr<Database> open_postgres() { return std::make_unique<PostgresDatabase>(); }

}  // namespace sql_test
