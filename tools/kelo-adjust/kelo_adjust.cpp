// kelo-adjust: adjusts one local network input document and writes the
// results document, or the error document when the network cannot be read
// or adjusted. A data document (root zef-kelo-data) is read instead into its
// g3 models, each adjusted with the solver chosen, and the results are
// written as a data document with one g3-adjustment-results element per
// model. `kelo-adjust --help` says how it is run.
//
// The command line is checked whole before anything is read or written: a
// wrong one ends with status 2 and a message naming the argument at fault;
// so do a report that the input's model has none of and two destinations
// that are one file, or one that is the input. The input is read once into
// memory and handed to the reader its root element asks for.
// Standard error lists every point and observation that the adjustment set
// aside, with the reason, and after an error the observation the failing
// step worked on; a document that cannot be read is placed as FILE:LINE.
// Points without coordinates or heights in the input get approximate ones
// from the observations before the adjustment; a point that cannot be
// reached ends the run with the error document naming it.
// A solver named on the command line wins over the one the input names, so
// that two runs of one network with two solvers really compare two solvers;
// without either the envelope solver is used. The reports are written after
// the results document (the SQL configuration is named after the input file
// unless --sql-name names it); a report that cannot be written makes the
// exit status 1. Results whose linearisation did not converge within the
// network's iterations are written, said on standard error and end with
// status 3.

#include <algorithm>
#include <cctype>
#include <csignal>
#include <exception>
#include <functional>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "g3/data_object_g3_model.h"
#include "g3/data_object_list.h"
#include "g3/data_parser.h"
#include "g3/observation_context.h"
#include "g3/set_aside.h"
#include "local/approx/acord2.h"
#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/observation_context.h"
#include "local/qdf_parser.h"
#include "local/reports/kelo_local_html.h"
#include "local/reports/kelo_local_svg.h"
#include "local/reports/local_network2sql.h"
#include "local/reports/local_network_vexmat.h"
#include "local/reports/local_network_xml.h"
#include "local/reports/qdf2yaml.h"
#include "local/reports/xml_error.h"
#include "local/test_linearization.h"
#include "numerics/core/exception.h"
#include "tools/kelo-adjust/command_line.h"
#include "tools/kelo-adjust/text_file.h"

namespace {

using namespace ZEF_kelo;

using Options = kelo_adjust::CommandLine;
using kelo_adjust::UsageError;

// Ends a run whose command line cannot be run.
int usage_error(const std::string& message) {
  std::cerr << "kelo-adjust: " << message << "\n"
            << kelo_adjust::usage_synopsis << "Try 'kelo-adjust --help' for more information.\n";
  return kelo_adjust::exit_usage;
}

// No two destinations, and no destination and the input, may be one file:
// the input would be replaced before the reports read it, and one document
// would silently replace another.
void check_distinct_files(const Options& options) {
  struct Named {
    kelo_adjust::Destination file;
    kelo_adjust::FileIdentity identity;
  };
  std::vector<Named> files{{{"INPUT", options.input}, {options.input, 0}}};
  for (const kelo_adjust::Destination& file : options.destinations()) {
    const kelo_adjust::FileIdentity identity(file.path, 1);
    for (const Named& earlier : files) {
      // "-" twice is standard output twice, whatever it is open on.
      const bool both_standard_output =
          earlier.file.name != "INPUT" && earlier.file.path == "-" && file.path == "-";
      if (both_standard_output)
        throw UsageError(file.name + " - and " + earlier.file.name +
                         " both write to standard output");
      if (earlier.identity == identity)
        throw UsageError(file.name + " " + file.path + " names the same file as " +
                         earlier.file.name + " " + earlier.file.path);
    }
    files.push_back({file, identity});
  }
}

// The reports are of a local network: a data document has none of them.
void check_reports_apply(const Options& options, bool data_document) {
  const std::vector<std::string> reports = options.local_report_options();
  if (data_document && !reports.empty())
    throw UsageError(reports.front() +
                     ": a report of a local network; INPUT is a data document of the global model");
}

// The whole document goes to the reader at once (in pieces of 1 GiB only
// beyond what one call takes): expat before 2.6 scans an unfinished token
// again from its start with every further piece, so small pieces make one
// long token cost time quadratic in its length.
void feed_document(CoreParser& parser, const std::string& text) {
  constexpr std::size_t piece = std::size_t{1} << 30;
  std::size_t done = 0;
  do {
    const std::size_t n = std::min(piece, text.size() - done);
    const bool last = done + n == text.size();
    parser.xml_parse(text.data() + done, static_cast<int>(n), last ? 1 : 0);
    done += n;
  } while (done < text.size());
}

void read_network(const std::string& text, local::LocalNetwork& network) {
  local::QDFparser parser(network);
  feed_document(parser, text);
}

// Gives approximate coordinates and heights to the points that the input
// leaves without them, and orientations to the stand points that lack one,
// as a surveyor's input gives only a few known points. Says on standard
// error which regions the step refused and why. Returns one line for each
// point that stays without coordinates or height.
std::string compute_approximate(local::LocalNetwork& network) {
  local::Acord2 acord(network.points, network.observations);
  const auto found = acord.execute();
  // Said only when the input lacked something: a complete input runs quietly.
  if (found.first + found.second + acord.missing_xy().size() + acord.missing_z().size() > 0)
    std::cerr << "kelo-adjust: approximate coordinates computed for " << found.first
              << " points, heights for " << found.second << " points\n";
  for (const std::string& note : acord.refused_regions())
    std::cerr << "kelo-adjust: approximate: " << note << "\n";
  std::string missing;
  for (const local::PointID& id : acord.missing_xy())
    missing += "no approximate coordinates for point " + id.str() + "\n";
  for (const local::PointID& id : acord.missing_z())
    missing += "no approximate height for point " + id.str() + "\n";
  if (!missing.empty()) missing.pop_back();
  return missing;
}

// Says on standard error why a document could not be written; false then.
bool written(const std::string& path, const std::string& failure, const std::string& what = "") {
  if (failure.empty()) return true;
  std::cerr << "kelo-adjust: cannot write " << what << path << ": " << failure << "\n";
  return false;
}

// Writes the document, or says on standard error why it could not.
bool write_text(const std::string& path, const std::string& text, const std::string& what = "") {
  return written(path, kelo_adjust::write_output(path, text), what);
}

// The same for a document that write makes, which goes straight to the
// file: a report of a large network is hundreds of megabytes, which a copy
// in memory first would double. An exception from write leaves the file as
// it was and goes on to the caller.
bool write_document(const std::string& path, const std::function<void(std::ostream&)>& write) {
  return written(path, kelo_adjust::write_output(path, write));
}

// Every point and observation that the revision or the adjustment left out,
// in the order they were left out, with the reason.
void list_set_aside(const local::LocalNetwork& network) {
  for (std::size_t i = 0; i < network.removed_points.size(); ++i)
    std::cerr << "kelo-adjust: set aside: point id=\"" << network.removed_points[i].str()
              << "\": " << local::LocalNetwork::removal_reason(network.removed_reasons[i]) << "\n";
  for (local::Observation* obs : network.sum_rejected_observations())
    std::cerr << "kelo-adjust: set aside: " << local::observation_context(*obs) << ": "
              << network.rejection_reason(*obs) << "\n";
}

// The error document and the same on standard error, where `where` (the
// category when empty) goes before the message.
int report_error(const std::string& output, const std::string& category, const std::string& message,
                 int line, const std::string& context = "", const std::string& where = "") {
  local::XMLerror error;
  std::istringstream lines(message);
  for (std::string text; std::getline(lines, text);) error.setDescription(text);
  if (!context.empty()) error.setDescription("while working on: " + context);
  if (line > 0) error.setLineNumber(line);
  error.category = category;
  std::ostringstream document;
  error.write(document);
  write_text(output, document.str(), "the error document to ");
  // Every line of a many-line message gets the prefix, so that each can be
  // told from the reports of other programs in a shared log.
  const std::string prefix = "kelo-adjust: " + (where.empty() ? category : where) + ": ";
  std::istringstream message_lines(message);
  for (std::string text; std::getline(message_lines, text);) std::cerr << prefix << text << "\n";
  if (message.empty()) std::cerr << prefix << "\n";
  if (!context.empty()) std::cerr << "kelo-adjust: while working on: " << context << "\n";
  return 1;
}

// A reader's error, placed on standard error as FILE:LINE ("-" for standard
// input) as compilers place theirs; the error document has the line. The
// data document's reader begins its texts with "### " for hosts that print
// them bare; here the program's name, the file and the line stand before
// every message instead.
int report_reader_error(const Options& options, const Exception::parser& e,
                        const std::string& context = "") {
  const std::string where =
      e.line > 0 ? options.input + ':' + std::to_string(e.line) : std::string("input");
  std::string message = e.what();
  const std::string data_reader_prefix = "### ";
  if (message.compare(0, data_reader_prefix.size(), data_reader_prefix) == 0)
    message.erase(0, data_reader_prefix.size());
  return report_error(options.output, "input", message, e.line, context, where);
}

// ---- Data documents of the global model

// A g3 model as errors and the list of set-aside observations name it: its
// position among the models of the document, from 1, and its line.
std::string g3_model_name(int position, int line) {
  return "g3-model " + std::to_string(position) + " at line " + std::to_string(line);
}

// Whether the document's root element is zef-kelo-data: the first element
// after the declaration, comments and doctype.
bool is_data_document(const std::string& text) {
  for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
    const char next = at + 1 < text.size() ? text[at + 1] : '\0';
    if (next == '?' || next == '!') continue;
    const std::string root = "zef-kelo-data";
    const std::size_t end = at + 1 + root.size();
    return text.compare(at + 1, root.size(), root) == 0 && end < text.size() &&
           (text[end] == '>' || text[end] == '/' ||
            std::isspace(static_cast<unsigned char>(text[end])));
  }
  return false;
}

Adj::algorithm g3_algorithm(const std::string& name) {
  if (name == "gso") return Adj::gso;
  if (name == "svd") return Adj::svd;
  if (name == "cholesky") return Adj::cholesky;
  return Adj::envelope;
}

// Reads the data document, adjusts each g3 model in it and writes their
// results; texts and other items are passed over. Standard error lists the
// observations that each model set aside, with the reason; an error names
// the model (its position among the models and its line) and, where the
// model knows one, the observation.
int adjust_data_document(const Options& options, const std::string& text) {
  DataObject::List items;
  std::optional<DataParser> parser;
  try {
    parser.emplace(items.list);
    feed_document(*parser, text);
  } catch (const Exception::parser& e) {
    // An error inside a g3 model names it as the adjustment errors do: the
    // models before it are complete in the list.
    const int model_line = parser ? parser->open_g3_model_line() : 0;
    if (model_line == 0) return report_reader_error(options, e);
    int before = 0;
    for (const DataObject::Base* item : items.list)
      if (dynamic_cast<const DataObject::g3_model*>(item) != nullptr) ++before;
    return report_reader_error(options, e, g3_model_name(before + 1, model_line));
  } catch (const std::exception& e) {
    return report_error(options.output, "input", e.what(), 0);
  }

  const auto list_set_aside = [](const g3::Model& model, const std::string& name) {
    for (const g3::SetAside& s : model.set_aside_obs)
      std::cerr << "kelo-adjust: set aside: " << name << ": "
                << g3::observation_context(*s.observation) << ": " << g3::set_aside_text(s.reason)
                << "\n";
  };
  // The solution of least change that the results then hold is one of
  // many: said, with the points concerned, as a surveyor would not guess it
  // from the defect alone.
  const auto say_undetermined = [](g3::Model& model, const std::string& name) {
    const std::vector<const g3::Point*> points = model.undetermined_points();
    if (points.empty()) return;
    std::cerr << "kelo-adjust: " << name << ": the model has a defect of " << model.adj->defect()
              << "; the observations leave undetermined: ";
    for (std::size_t i = 0; i < points.size(); ++i)
      std::cerr << (i == 0 ? "" : ", ") << g3::point_context(*points[i]);
    std::cerr << "\n";
  };
  std::ostringstream document;
  document << DataObject::Base::xml_begin();
  int position = 0;
  for (DataObject::Base* item : items.list) {
    auto* model = dynamic_cast<DataObject::g3_model*>(item);
    if (model == nullptr || model->model == nullptr) continue;
    const std::string name = g3_model_name(++position, model->line);
    try {
      model->model->adj->set_algorithm(g3_algorithm(options.algorithm));
      model->model->write_xml_adjustment_results_element(document);
      say_undetermined(*model->model, name);
    } catch (const std::exception& e) {
      list_set_aside(*model->model, name);
      const std::string& observation = model->model->failure_context();
      return report_error(options.output, "adjustment", e.what(), 0,
                          observation.empty() ? name : name + ": " + observation);
    }
    list_set_aside(*model->model, name);
  }
  document << DataObject::Base::xml_end();
  return write_text(options.output, document.str()) ? 0 : 1;
}

// Writes the further reports of the adjusted network; false, with the
// reason on standard error, when one cannot be written. The YAML form is
// made from the input's text as it was read.
bool write_reports(local::LocalNetwork& network, const Options& options, const std::string& input) {
  bool ok = true;
  auto report = [&](const std::string& path, const char* kind, auto write) {
    if (path.empty()) return;
    try {
      if (write_document(path, write)) return;
    } catch (const std::exception& e) {
      std::cerr << "kelo-adjust: " << kind << ": " << e.what() << "\n";
    }
    ok = false;
  };
  report(options.xhtml, "xhtml",
         [&](std::ostream& out) { local::KeloLocalHTML(&network).write(out); });
  report(options.sql, "sql", [&](std::ostream& out) {
    std::string name = options.sql_name;
    if (name.empty()) {
      name = options.input.substr(options.input.find_last_of('/') + 1);
      name = name.substr(0, name.rfind(".xml"));
    }
    local::LocalNetwork2sql(network).write(out, name);
  });
  // The YAML form shows the input as read, before the adjustment changed it.
  report(options.yaml, "yaml", [&](std::ostream& out) {
    local::LocalNetwork as_read;
    local::QDFparser parser(as_read);
    feed_document(parser, input);
    local::Qdf2yaml(parser, out).run();
  });
  report(options.svg, "svg", [&](std::ostream& out) { local::KeloLocalSVG(&network).draw(out); });
  report(options.vexmat, "vexmat",
         [&](std::ostream& out) { LocalNetworkVexmat(&network).write(out); });
  return ok;
}

// ---- The steps of a run

// Reads the command line, checked whole, and answers --help and --version.
// Returns the exit status when the run ends there.
std::optional<int> read_command_line(int argc, char* argv[], Options& options) {
  try {
    options = kelo_adjust::parse_command_line(argc, argv);
    if (options.action == Options::Action::adjust) check_distinct_files(options);
  } catch (const UsageError& e) {
    return usage_error(e.what());
  }
  if (options.action == Options::Action::adjust) return std::nullopt;
  std::cout << (options.action == Options::Action::help ? kelo_adjust::help_text
                                                        : kelo_adjust::version_text());
  return std::cout.flush() ? kelo_adjust::exit_success : kelo_adjust::exit_error_document;
}

// Reads INPUT whole, tells a data document from a local network and checks
// that the reports asked for are of its kind. Returns the exit status when
// the run ends there.
std::optional<int> read_input_document(const Options& options, std::string& text,
                                       bool& data_document) {
  try {
    text = kelo_adjust::read_input(options.input);
  } catch (const std::exception& e) {
    return report_error(options.output, "input", e.what(), 0);
  }
  data_document = is_data_document(text);
  try {
    check_reports_apply(options, data_document);
  } catch (const UsageError& e) {
    return usage_error(e.what());
  }
  return std::nullopt;
}

// Reads the local network and gives approximate values to the points and
// orientations it lacks. Returns the exit status, the error document
// written, when the run ends there.
std::optional<int> read_local_network(const Options& options, const std::string& text,
                                      local::LocalNetwork& network) {
  try {
    read_network(text, network);
  } catch (const Exception::parser& e) {
    return report_reader_error(options, e);
  } catch (const std::exception& e) {
    return report_error(options.output, "input", e.what(), 0);
  }
  try {
    const std::string missing = compute_approximate(network);
    if (!missing.empty()) return report_error(options.output, "approximate", missing, 0);
  } catch (const std::exception& e) {
    return report_error(options.output, "approximate", e.what(), 0);
  }
  return std::nullopt;
}

// Adjusts the network with the solver asked for and writes its results
// document. Returns the largest linearisation error left (millimetres), 0
// when the linearisation converged, and in `failure` why the document could
// not be written (empty when it was); throws where the adjustment fails.
double adjust_local_network(const Options& options, local::LocalNetwork& network,
                            std::string& failure) {
  if (!options.algorithm.empty())
    network.set_algorithm(options.algorithm);
  else if (!network.has_algorithm())
    network.set_algorithm("envelope");
  // The network adjusts an inconsistent frame in its mirror image itself;
  // the user is told all the same.
  if (!network.consistent()) std::cerr << local::T_KeLo_inconsistent_coordinates_and_angles << "\n";
  const double linearization_error_mm = local::adjust_linearized(network).error_mm;
  failure = kelo_adjust::write_output(
      options.output, [&](std::ostream& out) { LocalNetworkXML(&network).write(out); });
  return linearization_error_mm;
}

void say_not_converged(const local::LocalNetwork& network, double linearization_error_mm) {
  std::ostringstream error;
  error << std::fixed << std::setprecision(4) << linearization_error_mm;
  std::cerr << "kelo-adjust: the linearisation did not converge in "
            << network.max_linearization_iterations()
            << " iterations: the largest linearisation error left is " << error.str()
            << " mm (below " << local::linearization_limit_mm << " mm counts as converged)\n";
}

}  // namespace

int main(int argc, char* argv[]) {
  Options options;
  if (const std::optional<int> status = read_command_line(argc, argv, options)) return *status;
  local::set_kelo_language(static_cast<local::kelo_language>(options.language));
  // Past a file size limit a write fails and the output stays as it was,
  // instead of the process being killed halfway.
  std::signal(SIGXFSZ, SIG_IGN);

  std::string text;
  bool data_document = false;
  if (const std::optional<int> status = read_input_document(options, text, data_document))
    return *status;
  if (data_document) return adjust_data_document(options, text);

  local::LocalNetwork network;
  if (const std::optional<int> status = read_local_network(options, text, network)) return *status;
  double linearization_error_mm = 0;
  std::string failure;
  try {
    linearization_error_mm = adjust_local_network(options, network, failure);
  } catch (const std::exception& e) {
    list_set_aside(network);
    // An observation of the input is placed as FILE:LINE, as the reader's
    // errors are.
    const int line = network.failure_line();
    return report_error(options.output, "adjustment", e.what(), line, network.failure_context(),
                        line > 0 ? options.input + ':' + std::to_string(line) : std::string());
  }
  list_set_aside(network);

  if (!written(options.output, failure)) return kelo_adjust::exit_error_document;
  const bool reports_written = write_reports(network, options, text);
  if (linearization_error_mm > 0) say_not_converged(network, linearization_error_mm);
  if (!reports_written) return kelo_adjust::exit_error_document;
  return linearization_error_mm > 0 ? kelo_adjust::exit_not_converged : kelo_adjust::exit_success;
}
