// How the editor addresses the document text: paragraph paths and spans,
// runs by offset, and the offset upkeep after the text changes.
#include "editor-core/editor.h"

namespace editor_core {

Region ParaPath::region() const {
  if (const auto* hf = std::get_if<HeaderFooterPath>(this)) {
    return hf->header ? Region::Header : Region::Footer;
  }
  return Region::Body;
}

}  // namespace editor_core
