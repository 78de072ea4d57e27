// kivodb: create, load, dump, check and rebuild the data files, and import
// the public roster of Congress into them.
#pragma once
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace kivo::kivodb {

// Runs one command line (without the program name).  Output goes to out,
// messages to err; the result is the exit status (0 success).
// exe is the path of the running program: the shipped data are looked for in
// its folder's ../data (then its own data/) unless --data names them.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const std::filesystem::path& exe);

}  // namespace kivo::kivodb
