// Prints the tree our parser builds for each file named on the command line, in the html5lib
// dump format, each preceded by "#file <name>". Built by scripts/html5_differential.sh.
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/html5/Dump.h"
#include "platform/html5/Tree.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::cout << "#file " << argv[i] << "\n"
              << platform::html5::DumpTree(platform::html5::Parse(buffer.str()));
  }
  return 0;
}
