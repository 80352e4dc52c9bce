// Path rules of the dialog program.
#include "ui/paths.h"

std::string DirPart(const std::string& path) {
  const auto start = NameStart(path);
  return start == 0 ? "/" : path.substr(0, start);
}

std::string CommandLinePath(const std::string& arg, const std::string& cwd) {
  if (arg.find('/') != std::string::npos) return arg;
  std::string path = cwd;
  if (path.empty() || path.back() != '/') path += '/';
  return path + arg;
}

std::string ProposedExportPath(const std::string& outPath, const std::string& inPath) {
  if (outPath.find('/') == std::string::npos) return inPath;
  // The folder of outPath keeps its final "/" even when inPath has none.
  return outPath.substr(0, NameStart(outPath)) + NamePart(inPath);
}

std::string WithExtension(const std::string& path, const std::string& ext) {
  auto from = NameStart(path);
  while (from < path.size() && path[from] == '.') ++from;
  const auto dot = path.find('.', from);
  if (dot == std::string::npos) return path + "." + ext;
  return path.substr(0, dot + 1) + ext;
}
