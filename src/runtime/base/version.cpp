/*
 * Hands out the release text that the build must define.
 */
#include "runtime/base/version.h"

#ifndef KIVO_VERSION
#error "the build sets KIVO_VERSION"
#endif

namespace kivo {

const char* kivoVersion() { return KIVO_VERSION; }

}  // namespace kivo
