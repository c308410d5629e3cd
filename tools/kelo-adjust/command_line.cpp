/*
 * Parses kelo-adjust's arguments into a CommandLine. A Reader walks argv once, giving plain words
 * to INPUT and then OUTPUT, and matching options against the value_options table.
 * parse_command_line then checks the combinations that only the whole line shows. That one table
 * also sets which options count as reports and as destinations, and in what order. Every refusal
 * is thrown as a UsageError naming the argument at fault.
 */
#include "tools/kelo-adjust/command_line.h"

#include <cstddef>
#include <iterator>

#include "numerics/core/version.h"

namespace kelo_adjust {

// The first line of help_text repeats this synopsis, so a change to one belongs in both.
const char* const usage_synopsis = "usage: kelo-adjust [OPTION]... INPUT [OUTPUT]\n";

const char* const help_text =
    "usage: kelo-adjust [OPTION]... INPUT [OUTPUT]\n"
    "Adjusts the network of INPUT and writes its results document to OUTPUT.\n"
    "\n"
    "INPUT is a local network input document (root element kelo-local) or a data\n"
    "document of the global model (root element zef-kelo-data), whose g3 models are\n"
    "each adjusted and written as one data document of their results. - reads\n"
    "standard input; INPUT is read once, so a pipe serves as well as a file.\n"
    "Points of a local network without coordinates or heights get approximate ones\n"
    "from the observations before the adjustment.\n"
    "OUTPUT, and each FILE below, is written beside its final name and renamed over\n"
    "it only when complete (a symbolic link stays a link to the new file; a pipe or\n"
    "a device is written in place); without OUTPUT, or with -, the document goes to\n"
    "standard output. No two of them, and none of them and INPUT, may be one file.\n"
    "\n"
    "Options:\n"
    "  --algorithm NAME  the solver: envelope, cholesky, gso or svd; without it the\n"
    "                    one that INPUT names, else envelope\n"
    "  --language LANG   the language of the messages and reports: en, ca, cs, nl,\n"
    "                    es, fi, fr, hu, ru, uk, zh, or their numbers 0 to 10;\n"
    "                    default en\n"
    "Reports of a local network, written after OUTPUT (not for a data document):\n"
    "  --xhtml FILE      the XHTML report\n"
    "  --svg FILE        the drawing of the network, SVG 1.1\n"
    "  --sql FILE        the SQL script that stores the configuration and its results\n"
    "  --sql-name NAME   the configuration's name in it; default: INPUT's file name\n"
    "                    without .xml\n"
    "  --yaml FILE       the input as read, in YAML\n"
    "  --vexmat FILE     a Vexmat script that repeats the adjustment\n"
    "\n"
    "  -h, --help        this text\n"
    "  --version         the version of the library and the compiler that built it\n"
    "\n"
    "An option's value may also follow it after =, as in --algorithm=svd; -- ends\n"
    "the options. Standard error lists every point and observation that the\n"
    "adjustment set aside, with the reason, and after an error the observation that\n"
    "the failing step worked on; for a local network also each group of points that\n"
    "the approximate step computed apart and refused, with the check that refused it.\n"
    "\n"
    "Exit status:\n"
    "  0  the results document and the reports are written\n"
    "  1  error: INPUT could not be read or adjusted and OUTPUT holds the error\n"
    "     document, or a document could not be written\n"
    "  2  wrong command line, or a report that INPUT's model has none of: nothing\n"
    "     is written\n"
    "  3  the results and reports are written, but the linearisation did not\n"
    "     converge in 5 iterations: an observation's adjusted value still differs\n"
    "     by 0.0005 mm or more from the one computed from the adjusted coordinates\n";

// One line ending in a newline, as help_text does, so the caller can print either the same way.
std::string version_text() {
  return "kelo-adjust (ZEF Kelo) " + ZEF_kelo::ZEF_kelo_version() + " / " +
         ZEF_kelo::ZEF_kelo_compiler() + "\n";
}

namespace {

// The solvers by the names the command line takes, in the order of the help.
constexpr const char* solvers[] = {"envelope", "cholesky", "gso", "svd"};
// The languages by their codes, in the order of their numbers.
constexpr const char* languages[] = {"en", "ca", "cs", "nl", "es", "fi",
                                     "fr", "hu", "ru", "uk", "zh"};

// The options that take a value: the name, what the value is, where it goes.
struct ValueOption {
  const char* name;
  const char* value;
  std::string CommandLine::*member;
};
// A null member marks the one value that is not stored as a string. local_report_options skips it
// by its null member, and destinations skips it because its value is "LANG", not "FILE". The order
// here is the order in which reports and destinations are listed.
const ValueOption value_options[] = {
    {"--algorithm", "NAME", &CommandLine::algorithm},
    {"--language", "LANG", nullptr},  // a number, read apart
    {"--xhtml", "FILE", &CommandLine::xhtml},
    {"--svg", "FILE", &CommandLine::svg},
    {"--sql", "FILE", &CommandLine::sql},
    {"--sql-name", "NAME", &CommandLine::sql_name},
    {"--yaml", "FILE", &CommandLine::yaml},
    {"--vexmat", "FILE", &CommandLine::vexmat},
};

// A code or the decimal form of its index is accepted. "cs" and "2" both give 2, but "02" is
// refused, since it is compared with std::to_string(n) as text.
int language_number(const std::string& text) {
  for (std::size_t n = 0; n < std::size(languages); ++n)
    if (text == languages[n] || text == std::to_string(n)) return static_cast<int>(n);
  throw UsageError("--language: unknown language " + text +
                   "; one of en, ca, cs, nl, es, fi, fr, hu, ru, uk, zh or their numbers 0 to 10");
}

// Called after the value is already stored in algorithm; the throw ends the parse, so the stored
// name is never used.
void check_solver(const std::string& name) {
  for (const char* solver : solvers)
    if (name == solver) return;
  throw UsageError("--algorithm: unknown solver " + name + "; one of envelope, cholesky, gso, svd");
}

// Reads the arguments in order; the checks between them come after.
class Reader {
 public:
  explicit Reader(CommandLine& line) : line_(line) {}

  void read(int argc, const char* const argv[]) {
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      // "-" is a file (standard input or output), not an option. An empty argument also goes to
      // file, which refuses it by name. After "--" every argument is a file, even one that starts
      // with '-'.
      if (options_ended || arg == "-" || arg.empty() || arg[0] != '-') {
        file(arg);
      } else if (arg == "--") {
        options_ended = true;
      } else {
        // --name=value, or --name with the value as the next argument.
        const std::size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        const bool attached = equals != std::string::npos;
        // Null on the last argument; option then refuses a value option that has no attached
        // value.
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        // Skips the argument that option consumed as its value.
        if (option(name, attached ? arg.substr(equals + 1) : std::string(), attached, next)) ++i;
      }
    }
  }

 private:
  // True when the option took the next argument as its value.
  bool option(const std::string& name, const std::string& attached_value, bool attached,
              const char* next) {
    // Only the first of help and version sets the action, because it changes only from adjust.
    // "--version --help" prints the version.
    if (name == "-h" || name == "--help" || name == "--version") {
      if (attached) throw UsageError(name + " takes no value");
      once(name);
      if (line_.action == CommandLine::Action::adjust)
        line_.action =
            name == "--version" ? CommandLine::Action::version : CommandLine::Action::help;
      return false;
    }
    for (const ValueOption& known : value_options) {
      if (name != known.name) continue;
      once(name);
      // An attached empty value such as "--svg=" passes this test and is refused as empty just
      // below.
      if (!attached && next == nullptr) throw UsageError(name + " needs a " + known.value);
      const std::string value = attached ? attached_value : next;
      // A forgotten value would otherwise take the next option as a file name.
      if (value.rfind("--", 0) == 0 && value.size() > 2)
        throw UsageError(name + " needs a " + known.value + ", not the option " + value);
      if (value.empty()) throw UsageError(name + ": empty " + known.value);
      if (known.member == nullptr)
        line_.language = language_number(value);
      else
        line_.*known.member = value;
      if (known.member == &CommandLine::algorithm) check_solver(value);
      // An attached value used no further argument, so the caller must not skip one.
      return !attached;
    }
    throw UsageError("unknown option " + name);
  }

  // Each option may appear once; a repeat is refused even when its value is the same.
  void once(const std::string& name) {
    // -h and --help are one option.
    const std::string key = name == "-h" ? "--help" : name;
    for (const std::string& seen : seen_)
      if (seen == key) throw UsageError(name + " given twice");
    seen_.push_back(key);
  }

  // The label is chosen before the count check, so a third word is refused with both files named
  // as given.
  void file(const std::string& arg) {
    const char* what = files_ == 0 ? "INPUT" : "OUTPUT";
    if (files_ == 2)
      throw UsageError("one argument too many: " + arg + " (INPUT and OUTPUT are given already)");
    if (arg.empty()) throw UsageError(std::string("empty ") + what);
    (files_ == 0 ? line_.input : line_.output) = arg;
    ++files_;
  }

  CommandLine& line_;
  std::vector<std::string> seen_;
  int files_ = 0;
};

}  // namespace

// Excludes the language option by its null member and the solver by its address. What remains is
// every report option, including --sql-name, which is no file.
std::vector<std::string> CommandLine::local_report_options() const {
  std::vector<std::string> given;
  for (const ValueOption& option : value_options)
    if (option.member != nullptr && option.member != &CommandLine::algorithm &&
        !(this->*option.member).empty())
      given.push_back(option.name);
  return given;
}

// OUTPUT comes first even when it is "-", and --sql-name is not a destination, as its value is
// "NAME". The null language member is never dereferenced because the "FILE" test fails first.
std::vector<Destination> CommandLine::destinations() const {
  std::vector<Destination> files{{"OUTPUT", output}};
  for (const ValueOption& option : value_options)
    if (option.value == std::string("FILE") && !(this->*option.member).empty())
      files.push_back({option.name, this->*option.member});
  return files;
}

// With help or version the later checks are skipped, so "--help" needs no INPUT and may stand
// beside --sql-name alone.
CommandLine parse_command_line(int argc, const char* const argv[]) {
  CommandLine line;
  Reader(line).read(argc, argv);
  if (line.action != CommandLine::Action::adjust) return line;
  if (line.input.empty()) throw UsageError("no INPUT given");
  if (!line.sql_name.empty() && line.sql.empty())
    throw UsageError("--sql-name names the configuration of --sql, which is not given");
  // The default configuration name comes from INPUT's file name, and standard input has none to
  // give.
  if (!line.sql.empty() && line.sql_name.empty() && line.input == "-")
    throw UsageError("--sql: INPUT is standard input, so --sql-name must name the configuration");
  return line;
}

}  // namespace kelo_adjust
