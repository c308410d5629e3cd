// kelo-adjust: adjusts one local network input document and writes the
// results document, or the error document when the network cannot be read
// or adjusted. A data document (root zef-kelo-data) is read instead into its
// g3 models, each adjusted with the solver chosen, and the results are
// written as a data document with one g3-adjustment-results element per
// model.
//
//   kelo-adjust [--algorithm envelope|gso|svd|cholesky] [--language N]
//               [--xhtml FILE] [--sql FILE [--sql-name NAME]] [--yaml FILE]
//               [--svg FILE] [--vexmat FILE] INPUT.xml [OUTPUT.xml]
//
// Without OUTPUT.xml the document goes to standard output; a file is written
// beside its final name and renamed over it only when complete, so a failed
// write leaves the old content. The exit status is 0 on success, 1 with the
// error document, 2 for a wrong command line. Standard error lists every
// point and observation that the adjustment set aside, with the reason,
// and after an error the observation the failing step worked on.
// Points without coordinates or heights in the input get approximate ones
// from the observations before the adjustment; a point that cannot be
// reached ends the run with the error document naming it.
// A solver named on the command line wins over the one the input names, so
// that two runs of one network with two solvers really compare two solvers;
// without either the envelope solver is used. --xhtml, --sql, --yaml, --svg
// and --vexmat write further reports of the network after the results
// document (the SQL configuration is named after the input file unless
// --sql-name names it); a report that cannot be written makes the exit
// status 1.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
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

namespace {

using namespace ZEF_kelo;

// The further reports, each to its own file; empty: not written.
struct Reports {
  std::string xhtml, sql, sql_name, yaml, svg, vexmat;
  std::string* file(const std::string& option) {
    if (option == "--xhtml") return &xhtml;
    if (option == "--sql") return &sql;
    if (option == "--sql-name") return &sql_name;
    if (option == "--yaml") return &yaml;
    if (option == "--svg") return &svg;
    if (option == "--vexmat") return &vexmat;
    return nullptr;
  }
};

struct Options {
  Reports reports;
  std::string algorithm;  // empty: as the input says, else envelope
  int language = local::en;
  std::string input;
  std::string output = "-";
};

void usage() {
  std::cerr << "usage: kelo-adjust [--algorithm envelope|gso|svd|cholesky] [--language N]"
               " [--xhtml FILE] [--sql FILE [--sql-name NAME]] [--yaml FILE] [--svg FILE]"
               " [--vexmat FILE] INPUT.xml [OUTPUT.xml]\n";
}

bool parse_options(int argc, char* argv[], Options& options) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--algorithm" || arg == "--language") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--algorithm") {
        if (value != "envelope" && value != "gso" && value != "svd" && value != "cholesky")
          return false;
        options.algorithm = value;
      } else {
        char* end = nullptr;
        const long n = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || n < 0 || n > local::zh) return false;
        options.language = static_cast<int>(n);
      }
    } else if (std::string* report = options.reports.file(arg); report != nullptr) {
      if (i + 1 >= argc) return false;
      *report = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      return false;
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty() || files.size() > 2) return false;
  options.input = files[0];
  if (files.size() == 2) options.output = files[1];
  return true;
}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw Exception::string("cannot open input file " + path);
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) throw Exception::string("cannot read input file " + path);
  return text.str();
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

void read_input(const std::string& path, local::LocalNetwork& network) {
  local::QDFparser parser(network);
  feed_document(parser, read_file(path));
}

// Adjusts, then refines the approximate values and adjusts again while the
// linearisation test finds a displacement of half a micrometre or more and
// the network's iteration limit allows.
void adjust(local::LocalNetwork& network) {
  network.null_space();  // also takes out points that the observations cannot determine
  for (int iteration = 0; iteration < network.max_linearization_iterations(); ++iteration) {
    if (!local::TestLinearization(&network, 0.15, 0.0005)) break;
    network.refine_approx();
    network.null_space();
  }
}

// Writes the text to a new file beside the path and renames it over the
// path only when every byte is written and flushed; on any failure the
// temporary file is removed and the old output stays as it was. The new
// file gets the permissions of the one it replaces, or those the umask
// gives a new file.
bool write_atomically(const std::string& path, const std::string& text, mode_t mode) {
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

bool write_in_place(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::out | std::ios::trunc | std::ios::binary);
  file << text;
  file.close();
  return !file.fail();
}

// A regular file (or a link to one, which stays a link) is replaced whole;
// anything else that exists (a device, a pipe) is written as it is, since a
// rename would put a plain file in its place.
bool write_file(const std::string& path, const std::string& text) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return write_atomically(path, text, 0666 & ~mask);
  }
  if (!S_ISREG(info.st_mode)) return write_in_place(path, text);
  char* target = ::realpath(path.c_str(), nullptr);
  if (target == nullptr) return false;
  const std::string resolved = target;
  std::free(target);
  return write_atomically(resolved, text, info.st_mode & 07777);
}

// Gives approximate coordinates and heights to the points that the input
// leaves without them, and orientations to the stand points that lack one,
// as a surveyor's input gives only a few known points. Returns one line for
// each point that stays without coordinates or height.
std::string compute_approximate(local::LocalNetwork& network) {
  local::Acord2 acord(network.points, network.observations);
  const auto found = acord.execute();
  // Said only when the input lacked something: a complete input runs quietly.
  if (found.first + found.second + acord.missing_xy.size() + acord.missing_z.size() > 0)
    std::cerr << "kelo-adjust: approximate coordinates computed for " << found.first
              << " points, heights for " << found.second << " points\n";
  std::string missing;
  for (const local::PointID& id : acord.missing_xy)
    missing += "no approximate coordinates for point " + id.str() + "\n";
  for (const local::PointID& id : acord.missing_z)
    missing += "no approximate height for point " + id.str() + "\n";
  if (!missing.empty()) missing.pop_back();
  return missing;
}

bool write_text(const std::string& path, const std::string& text) {
  if (path == "-") {
    std::cout << text;
    std::cout.flush();
    return static_cast<bool>(std::cout);
  }
  return write_file(path, text);
}

// Why the revision left an observation out: a point it names that the table
// lacks or that the adjustment set aside, else the rule of direction sets.
std::string rejection_reason(const local::LocalNetwork& network, local::Observation& obs) {
  std::vector<local::PointID> named{obs.from(), obs.to()};
  if (const auto* angle = dynamic_cast<const local::Angle*>(&obs)) named.push_back(angle->fs());
  for (const local::PointID& id : named) {
    if (id == local::PointID()) continue;
    if (network.points.find(id) == network.points.end())
      return "point \"" + id.str() + "\" is not in the point table";
    const auto& removed = network.removed_points;
    if (std::find(removed.begin(), removed.end(), id) != removed.end())
      return "point \"" + id.str() + "\" was set aside";
  }
  if (dynamic_cast<const local::Direction*>(&obs) != nullptr)
    return "its direction set has fewer than two targets";
  return "its points lack the coordinates it needs";
}

const char* removal_reason(local::LocalNetwork::rm_points reason) {
  switch (reason) {
    case local::LocalNetwork::rm_missing_xyz:
      return local::T_LN_rm_missing_xyz;
    case local::LocalNetwork::rm_missing_xy:
      return local::T_LN_rm_missing_xy;
    case local::LocalNetwork::rm_missing_z:
      return local::T_LN_rm_missing_z;
    case local::LocalNetwork::rm_singular_xy:
      return local::T_LN_rm_singular_xy;
    case local::LocalNetwork::rm_singular_z:
      return local::T_LN_rm_singular_z;
    case local::LocalNetwork::rm_huge_cov_xyz:
      return local::T_LN_rm_huge_cov_xyz;
    case local::LocalNetwork::rm_huge_cov_xy:
      return local::T_LN_rm_huge_cov_xy;
    case local::LocalNetwork::rm_huge_cov_z:
      return local::T_LN_rm_huge_cov_z;
  }
  return "";
}

// Every point and observation that the revision or the adjustment left out,
// in the order they were left out, with the reason.
void list_set_aside(const local::LocalNetwork& network) {
  for (std::size_t i = 0; i < network.removed_points.size(); ++i)
    std::cerr << "kelo-adjust: set aside: point id=\"" << network.removed_points[i].str()
              << "\": " << removal_reason(network.removed_reasons[i]) << "\n";
  for (local::Observation* obs : network.sum_rejected_observations())
    std::cerr << "kelo-adjust: set aside: " << local::observation_context(*obs) << ": "
              << rejection_reason(network, *obs) << "\n";
}

int report_error(const std::string& output, const std::string& category, const std::string& message,
                 int line, const std::string& context = "") {
  local::XMLerror error;
  std::istringstream lines(message);
  for (std::string text; std::getline(lines, text);) error.setDescription(text);
  if (!context.empty()) error.setDescription("while working on: " + context);
  if (line > 0) error.setLineNumber(line);
  error.category = category;
  std::ostringstream document;
  error.write(document);
  if (!write_text(output, document.str()))
    std::cerr << "kelo-adjust: cannot write the error document to " << output << "\n";
  std::cerr << "kelo-adjust: " << category << ": " << message << "\n";
  if (!context.empty()) std::cerr << "kelo-adjust: while working on: " << context << "\n";
  return 1;
}

// ---- Data documents of the global model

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
  try {
    DataParser parser(items.list);
    feed_document(parser, text);
  } catch (const Exception::parser& e) {
    return report_error(options.output, "input", e.text, e.line);
  } catch (const std::exception& e) {
    return report_error(options.output, "input", e.what(), 0);
  }

  const auto list_set_aside = [](const g3::Model& model, const std::string& name) {
    for (const g3::SetAside& s : model.set_aside_obs)
      std::cerr << "kelo-adjust: set aside: " << name << ": "
                << g3::observation_context(*s.observation) << ": " << g3::set_aside_text(s.reason)
                << "\n";
  };
  std::ostringstream document;
  document << DataObject::Base::xml_begin();
  int position = 0;
  for (DataObject::Base* item : items.list) {
    auto* model = dynamic_cast<DataObject::g3_model*>(item);
    if (model == nullptr || model->model == nullptr) continue;
    const std::string name =
        "g3-model " + std::to_string(++position) + " at line " + std::to_string(model->line);
    try {
      model->model->adj->set_algorithm(g3_algorithm(options.algorithm));
      model->model->write_xml_adjustment_results_element(document);
    } catch (const std::exception& e) {
      list_set_aside(*model->model, name);
      const std::string& observation = model->model->failure_context();
      return report_error(options.output, "adjustment", e.what(), 0,
                          observation.empty() ? name : name + ": " + observation);
    }
    list_set_aside(*model->model, name);
  }
  document << DataObject::Base::xml_end();
  if (!write_text(options.output, document.str())) {
    std::cerr << "kelo-adjust: cannot write " << options.output << "\n";
    return 1;
  }
  return 0;
}

// Writes the further reports of the adjusted network; false, with the
// reason on standard error, when one cannot be written.
bool write_reports(local::LocalNetwork& network, const Options& options) {
  const Reports& r = options.reports;
  bool ok = true;
  auto report = [&](const std::string& path, const char* kind, auto write) {
    if (path.empty()) return;
    try {
      std::ostringstream text;
      write(text);
      if (write_text(path, text.str())) return;
      std::cerr << "kelo-adjust: cannot write " << path << "\n";
    } catch (const std::exception& e) {
      std::cerr << "kelo-adjust: " << kind << ": " << e.what() << "\n";
    }
    ok = false;
  };
  report(r.xhtml, "xhtml", [&](std::ostream& out) {
    local::KeloLocalHTML html(&network);
    html.exec();
    out << html.str();
  });
  report(r.sql, "sql", [&](std::ostream& out) {
    std::string name = r.sql_name;
    if (name.empty()) {
      name = options.input.substr(options.input.find_last_of('/') + 1);
      name = name.substr(0, name.rfind(".xml"));
    }
    local::LocalNetwork2sql(network).write(out, name);
  });
  // The YAML form shows the input as read, before the adjustment changed it.
  report(r.yaml, "yaml", [&](std::ostream& out) {
    local::LocalNetwork input;
    local::QDFparser parser(input);
    const std::string text = read_file(options.input);
    parser.xml_parse(text.data(), static_cast<int>(text.size()), 1);
    local::Qdf2yaml(parser, out).run();
  });
  report(r.svg, "svg", [&](std::ostream& out) { local::KeloLocalSVG(&network).draw(out); });
  report(r.vexmat, "vexmat", [&](std::ostream& out) { LocalNetworkVexmat(&network).write(out); });
  return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    usage();
    return 2;
  }
  local::set_kelo_language(static_cast<local::kelo_language>(options.language));
  // Past a file size limit a write fails and the output stays as it was,
  // instead of the process being killed halfway.
  std::signal(SIGXFSZ, SIG_IGN);

  try {
    const std::string text = read_file(options.input);
    if (is_data_document(text)) return adjust_data_document(options, text);
  } catch (const std::exception& e) {
    return report_error(options.output, "input", e.what(), 0);
  }

  local::LocalNetwork network;
  try {
    read_input(options.input, network);
  } catch (const Exception::parser& e) {
    return report_error(options.output, "input", e.what(), e.line);
  } catch (const std::exception& e) {
    return report_error(options.output, "input", e.what(), 0);
  }

  try {
    const std::string missing = compute_approximate(network);
    if (!missing.empty()) return report_error(options.output, "approximate", missing, 0);
  } catch (const std::exception& e) {
    return report_error(options.output, "approximate", e.what(), 0);
  }

  std::ostringstream document;
  try {
    if (!options.algorithm.empty())
      network.set_algorithm(options.algorithm);
    else if (!network.has_algorithm())
      network.set_algorithm("envelope");
    if (!network.consistent()) {
      // The results writer expects y in the internal frame, whose handedness
      // agrees with that of the angles.
      std::cerr << local::T_KeLo_inconsistent_coordinates_and_angles << "\n";
      network.remove_inconsistency();
    }
    adjust(network);
    LocalNetworkXML(&network).write(document);
  } catch (const std::exception& e) {
    list_set_aside(network);
    return report_error(options.output, "adjustment", e.what(), 0, network.failure_context());
  }
  list_set_aside(network);

  if (!write_text(options.output, document.str())) {
    std::cerr << "kelo-adjust: cannot write " << options.output << "\n";
    return 1;
  }
  return write_reports(network, options) ? 0 : 1;
}
