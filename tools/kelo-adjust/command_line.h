#pragma once

// What a run of kelo-adjust was asked to do, read from its arguments.

#include <stdexcept>
#include <string>
#include <vector>

namespace kelo_adjust {

// A command line that cannot be run; the text names the argument at fault.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One file that a run writes, with what named it: "OUTPUT" or a report
// option. The path "-" is standard output.
struct Destination {
  std::string name;
  std::string path;
};

struct CommandLine {
  enum class Action { adjust, help, version };
  Action action = Action::adjust;
  std::string algorithm;  // empty: the one the input names, else envelope
  int language = 0;       // a local::kelo_language
  std::string input;      // "-": standard input
  std::string output = "-";
  // The reports of a local network, each to its own file; empty: not written.
  std::string xhtml, sql, sql_name, yaml, svg, vexmat;

  // The report options given, in the order of the help text ("--xhtml", ...,
  // "--sql-name" included).
  std::vector<std::string> local_report_options() const;
  // Every file to be written: OUTPUT, then the reports.
  std::vector<Destination> destinations() const;
};

// Throws UsageError. --help and --version need no INPUT.
CommandLine parse_command_line(int argc, const char* const argv[]);

// The synopsis (one line), the whole help text and the version line.
extern const char* const usage_synopsis;
extern const char* const help_text;
std::string version_text();

// The exit statuses.
constexpr int exit_success = 0;
constexpr int exit_error_document = 1;
constexpr int exit_usage = 2;
constexpr int exit_not_converged = 3;

}  // namespace kelo_adjust
