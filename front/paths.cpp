/*
 * Splits a path at its last "/": NamePart and FolderOf both cut where NameStart points, so "a/b"
 * gives "b" and "a".
 */
#include "front/paths.h"

std::string::size_type NameStart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

std::string NamePart(const std::string& path) { return path.substr(NameStart(path)); }

std::string FolderOf(const std::string& path) {
  const auto start = NameStart(path);
  if (start == 0) return ".";
  if (start == 1) return "/";
  return path.substr(0, start - 1);
}
