// kivodb: the data tool.  Its dispatcher is kivodb.cpp, each command a
// cmd_NAME.cpp beside it; main() only hands over the command line.
#include <iostream>
#include <string>
#include <vector>

#include "tools/kivodb/kivodb.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return kivo::kivodb::run(args, std::cout, std::cerr, "/proc/self/exe");
}
