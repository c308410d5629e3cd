#pragma once

// A YAML document read with libyaml into a small tree, for the tests of the
// YAML form: scalars keep their text and whether they were plain (a plain
// scalar is what a YAML reader would take for a number, boolean or null).

#include <yaml.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace yaml_test {

struct Node {
  enum Kind { scalar, sequence, mapping } kind = scalar;
  std::string text;
  bool plain = false;
  std::vector<Node> items;                            // sequence
  std::vector<std::pair<std::string, Node>> entries;  // mapping, in order

  const Node& operator[](const std::string& key) const {
    for (const auto& e : entries)
      if (e.first == key) return e.second;
    throw std::runtime_error("no key " + key);
  }
  bool has(const std::string& key) const {
    for (const auto& e : entries)
      if (e.first == key) return true;
    return false;
  }
};

inline Node convert(yaml_document_t* doc, yaml_node_t* node) {
  Node out;
  switch (node->type) {
    case YAML_SCALAR_NODE:
      out.text.assign(reinterpret_cast<const char*>(node->data.scalar.value),
                      node->data.scalar.length);
      out.plain = node->data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
      break;
    case YAML_SEQUENCE_NODE:
      out.kind = Node::sequence;
      for (auto* i = node->data.sequence.items.start; i < node->data.sequence.items.top; ++i)
        out.items.push_back(convert(doc, yaml_document_get_node(doc, *i)));
      break;
    case YAML_MAPPING_NODE:
      out.kind = Node::mapping;
      for (auto* p = node->data.mapping.pairs.start; p < node->data.mapping.pairs.top; ++p)
        out.entries.emplace_back(convert(doc, yaml_document_get_node(doc, p->key)).text,
                                 convert(doc, yaml_document_get_node(doc, p->value)));
      break;
    default:
      break;
  }
  return out;
}

// The one document of the text; a syntax error throws with libyaml's text.
inline Node parse(const std::string& text) {
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()),
                               text.size());
  yaml_document_t document;
  if (!yaml_parser_load(&parser, &document)) {
    const std::string problem = parser.problem != nullptr ? parser.problem : "unknown";
    const auto line = parser.problem_mark.line + 1;
    yaml_parser_delete(&parser);
    throw std::runtime_error("YAML error at line " + std::to_string(line) + ": " + problem);
  }
  yaml_node_t* root = yaml_document_get_root_node(&document);
  Node tree = root != nullptr ? convert(&document, root) : Node();
  yaml_document_delete(&document);
  yaml_parser_delete(&parser);
  return tree;
}

}  // namespace yaml_test
