/*
 * Answers the editor's question about free memory with MEMORY().
 */
#include "editor/runtimehost.h"

#include "runtime/services/strings.h"

namespace kivo {

long RuntimeEditorHost::freeKilobytes() { return MEMORY(); }

}  // namespace kivo
