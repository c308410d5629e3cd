// A host program built against the installed package: it links, loads and
// answers with the version it was installed as.
#include <numerics/core/version.h>

#include <iostream>

int main() {
  const std::string v = ZEF_kelo::ZEF_kelo_version();
  std::cout << "libkelo " << v << " / " << ZEF_kelo::ZEF_kelo_compiler() << "\n";
  return v == "2.15" ? 0 : 1;
}
