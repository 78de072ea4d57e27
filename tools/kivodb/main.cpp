// kivodb: the data tool.  All of its work is in kivodb.cpp.
#include <iostream>
#include <string>
#include <vector>

#include "tools/kivodb/kivodb.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return kivo::kivodb::run(args, std::cout, std::cerr, "/proc/self/exe");
}
