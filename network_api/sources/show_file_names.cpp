#include "show_file_names.h"

#include <algorithm>

namespace vell::networking {

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

bool IsInsideFolder(const std::filesystem::path& folder, const std::filesystem::path& path) {
  const std::filesystem::path base = std::filesystem::absolute(folder).lexically_normal();
  const std::filesystem::path full = std::filesystem::absolute(base / path).lexically_normal();
  // Compare component by component; a trailing separator yields an empty last component.
  auto baseEnd = base.end();
  if (base.has_filename() == false && base != base.root_path()) --baseEnd;
  auto b = base.begin();
  auto f = full.begin();
  for (; b != baseEnd; ++b, ++f) {
    if (f == full.end() || *b != *f) return false;
  }
  // Something must follow the folder itself, and it must not be empty.
  return f != full.end() && !f->empty();
}

}  // namespace vell::networking
