#pragma once

// The programs that read an SVG drawing, for the tests: xmllint validates it
// against the SVG 1.1 DTD of Debian's w3c-sgml-lib catalog without the
// network, rsvg-convert renders it, and libpng reads the picture back.

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace svg_test {

struct Image {
  unsigned width = 0, height = 0;
  std::vector<unsigned char> rgba;
  // Whether anything is drawn within `radius` pixels of (x, y): the
  // background is transparent.
  bool painted_near(double x, double y, int radius = 1) const {
    for (int dy = -radius; dy <= radius; ++dy)
      for (int dx = -radius; dx <= radius; ++dx) {
        const long px = std::lround(x) + dx, py = std::lround(y) + dy;
        if (px < 0 || py < 0 || px >= static_cast<long>(width) || py >= static_cast<long>(height))
          continue;
        if (rgba[(static_cast<std::size_t>(py) * width + static_cast<std::size_t>(px)) * 4 + 3] > 0)
          return true;
      }
    return false;
  }
  std::size_t painted() const {
    std::size_t n = 0;
    for (std::size_t i = 3; i < rgba.size(); i += 4) n += rgba[i] > 0;
    return n;
  }
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A folder of its own for the files of one test program, removed at its
// end (set KELO_KEEP_SVG to keep the drawings and pictures for a look).
inline std::string work_dir() {
  struct Folder {
    std::string path;
    Folder() {
      char pattern[] = "/tmp/kelo-svg-XXXXXX";
      if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
      path = pattern;
    }
    ~Folder() {
      if (std::getenv("KELO_KEEP_SVG") == nullptr) std::system(("rm -rf " + path).c_str());
    }
  };
  static const Folder folder;
  return folder.path;
}

// The output of xmllint --valid --nonet; empty when the drawing is valid.
// A missing xmllint or catalog is an error, never a pass.
inline std::string validation_errors(const std::string& svg, const std::string& name) {
  const std::string file = work_dir() + "/" + name + ".svg";
  std::ofstream(file, std::ios::binary) << svg;
  const std::string catalog = "/usr/share/xml/w3c-sgml-lib/schema/dtd/catalog.xml";
  if (access(catalog.c_str(), R_OK) != 0) return "missing " + catalog + " (w3c-sgml-lib)";
  const std::string log = file + ".xmllint";
  const int status =
      std::system(("XML_CATALOG_FILES=" + catalog + " xmllint --valid --nonet --noout " + file +
                   " > " + log + " 2>&1")
                      .c_str());
  const std::string out = read_file(log);
  if (status != 0) return "xmllint status " + std::to_string(status) + "\n" + out;
  return out;
}

// The drawing rendered by rsvg-convert; an image of size 0 when it fails.
inline Image render(const std::string& svg, const std::string& name) {
  const std::string file = work_dir() + "/" + name + ".svg";
  std::ofstream(file, std::ios::binary) << svg;
  const std::string png = work_dir() + "/" + name + ".png";
  Image image;
  if (std::system(("rsvg-convert -o " + png + " " + file + " 2>/dev/null").c_str()) != 0)
    return image;
  png_image reader{};
  reader.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&reader, png.c_str())) return image;
  reader.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(reader));
  if (!png_image_finish_read(&reader, nullptr, pixels.data(), 0, nullptr)) return image;
  image.width = reader.width;
  image.height = reader.height;
  image.rgba = std::move(pixels);
  return image;
}

}  // namespace svg_test
