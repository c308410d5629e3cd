#pragma once

// Real databases for the tests of the SQL script: an SQLite database in
// memory and databases on a PostgreSQL server that the test program starts
// itself (on a Unix socket only, in a temporary folder) and stops at its
// end. Both hold the 18 tables of tests/data/zef_kelo_local_tables.sql.
// Without SQLite or PostgreSQL the tests fail; they never skip.

#include <memory>
#include <string>
#include <vector>

namespace sql_test {

// A value as the database gives it back: texts as they are stored, reals
// with enough digits to read back the same double, null as null_value.
using Row = std::vector<std::string>;
using Rows = std::vector<Row>;
inline const std::string null_value = "<NULL>";

class Database {
 public:
  virtual ~Database() = default;
  virtual std::string name() const = 0;
  // Runs a script; an error of the database throws std::runtime_error with
  // its message.
  virtual void run(const std::string& script) = 0;
  virtual Rows query(const std::string& select) = 0;
};

// A fresh database with the 18 tables, empty.
std::unique_ptr<Database> open_sqlite();
std::unique_ptr<Database> open_postgres();

}  // namespace sql_test
