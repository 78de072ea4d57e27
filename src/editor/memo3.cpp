/*
 * Builds an editor over the caller's buffer and runs it once.
 */
#include "editor/editor.h"
#include "editor/editparms.h"

namespace kivo {

void EDITMEMO(EDITPARMS& EP, char* buffer, EditorHost& host) {
  memo3::Editor ed(EP, buffer, host);
  ed.run();
}

}  // namespace kivo
