// The release of the KIVO programs, as `--version` shows it.
#pragma once

namespace kivo {

// "0.9": the project's version, set by the build.
const char* kivoVersion();

}  // namespace kivo
