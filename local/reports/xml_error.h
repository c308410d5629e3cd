#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace ZEF_kelo {
namespace local {

// The report of a failed local adjustment (a category, description lines and
// an optional input line), written as the error form of the results document:
// its root holding one "error" element. The results reader fills the same
// record when it meets an error document.
class XMLerror {
 public:
  XMLerror() { clear(); }

  // The output name and the stored line number survive: a host sets its
  // output once and may report several times.
  void clear() {
    valid = false;
    hasLine = false;
    category.clear();
    description.clear();
  }

  void setIsValid(bool v) { valid = v; }
  bool isValid() const { return valid; }
  bool hasLineNumber() const { return hasLine; }

  // "-" is standard output; an empty name makes write_xml write nothing.
  void setXmlOutput(const std::string& name) {
    xmlOutput = name;
    valid = true;
  }
  void setDescription(const std::string& line) {
    description.push_back(line);
    valid = true;
  }
  void setCategory(const std::string& text) {
    category = text;
    valid = true;
  }
  const std::string& getCategory() const { return category; }
  void setLineNumber(int line) {
    lineNumber = line;
    hasLine = true;
    valid = true;
  }

  // Sets the category to cat (valid unchanged) and writes the document to the
  // output named by setXmlOutput. Returns 0 on success and also when the name
  // is empty; 1 when the file cannot be opened or the write fails, so that a
  // lost error report does not pass for a written one.
  int write_xml(const std::string& cat);
  std::ostream& write(std::ostream& out) const;

  bool valid = false;
  bool hasLine = false;
  std::string xmlOutput;
  std::string category;
  std::vector<std::string> description;
  int lineNumber = 0;
};

}  // namespace local
}  // namespace ZEF_kelo
