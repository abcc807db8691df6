// The names a photo folder search leaves out.
#include "app/scan_rules.h"

namespace charveil {

bool ScanSkipsName(std::string_view name) {
  return name.empty() || name.front() == '.' || name == "@eaDir" || name == "#recycle";
}

}  // namespace charveil
