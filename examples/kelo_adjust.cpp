// kelo-adjust: adjusts one local network input document and writes the
// results document, or the error document when the network cannot be read
// or adjusted.
//
//   kelo-adjust [--algorithm envelope|gso|svd|cholesky] [--language N]
//               [--xhtml REPORT.html] INPUT.xml [OUTPUT.xml]
//
// Without OUTPUT.xml the document goes to standard output. The exit status
// is 0 on success, 1 with the error document, 2 for a wrong command line.
// A solver named on the command line wins over the one the input names, so
// that two runs of one network with two solvers really compare two solvers;
// without either the envelope solver is used. --xhtml also writes the XHTML
// report of the adjusted network.

#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/qdf_parser.h"
#include "local/reports/kelo_local_html.h"
#include "local/reports/local_network_xml.h"
#include "local/reports/xml_error.h"
#include "local/test_linearization.h"
#include "numerics/core/exception.h"

namespace {

using namespace ZEF_kelo;

struct Options {
  std::string algorithm;  // empty: as the input says, else envelope
  int language = local::en;
  std::string input;
  std::string output = "-";
  std::string xhtml;  // the XHTML report, none when empty
};

void usage() {
  std::cerr << "usage: kelo-adjust [--algorithm envelope|gso|svd|cholesky] [--language N]"
               " [--xhtml REPORT.html] INPUT.xml [OUTPUT.xml]\n";
}

bool parse_options(int argc, char* argv[], Options& options) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--xhtml" && i + 1 < argc) {
      options.xhtml = argv[++i];
      continue;
    }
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

// The input document goes to the reader in chunks, the last one final, as
// a host reading a large file would feed it.
void read_input(const std::string& path, local::LocalNetwork& network) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw Exception::string("cannot open input file " + path);
  local::QDFparser parser(network);
  std::vector<char> chunk(1 << 16);
  while (file) {
    file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto n = static_cast<int>(file.gcount());
    if (n > 0) parser.xml_parse(chunk.data(), n, 0);
  }
  if (file.bad()) throw Exception::string("cannot read input file " + path);
  parser.xml_parse("", 0, 1);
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

bool write_text(const std::string& path, const std::string& text) {
  if (path == "-") {
    std::cout << text;
    std::cout.flush();
    return static_cast<bool>(std::cout);
  }
  std::ofstream file(path, std::ios::out | std::ios::trunc | std::ios::binary);
  file << text;
  file.close();
  return !file.fail();
}

int report_error(const std::string& output, const std::string& category,
                 const std::string& message, int line) {
  local::XMLerror error;
  error.setXmlOutput(output);
  std::istringstream lines(message);
  for (std::string text; std::getline(lines, text);) error.setDescription(text);
  if (line > 0) error.setLineNumber(line);
  if (error.write_xml(category) != 0)
    std::cerr << "kelo-adjust: cannot write the error document to " << output << "\n";
  std::cerr << "kelo-adjust: " << category << ": " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    usage();
    return 2;
  }
  local::set_kelo_language(static_cast<local::kelo_language>(options.language));

  local::LocalNetwork network;
  try {
    read_input(options.input, network);
  } catch (const Exception::parser& e) {
    return report_error(options.output, "input", e.what(), e.line);
  } catch (const std::exception& e) {
    return report_error(options.output, "input", e.what(), 0);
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
    return report_error(options.output, "adjustment", e.what(), 0);
  }

  if (!write_text(options.output, document.str())) {
    std::cerr << "kelo-adjust: cannot write " << options.output << "\n";
    return 1;
  }

  if (!options.xhtml.empty()) {
    local::KeloLocalHTML report(&network);
    try {
      report.exec();
    } catch (const std::exception& e) {
      std::cerr << "kelo-adjust: XHTML report: " << e.what() << "\n";
      return 1;
    }
    if (!write_text(options.xhtml, report.str())) {
      std::cerr << "kelo-adjust: cannot write " << options.xhtml << "\n";
      return 1;
    }
  }
  return 0;
}
