// Path rules of the dialog program.
#include "ui/paths.h"

std::string DirPart(const std::string& path) {
  const auto start = NameStart(path);
  return start == 0 ? "/" : path.substr(0, start);
}

std::string CommandLinePath(const std::string& arg, const std::string& cwd) {
  if (arg.find('/') != std::string::npos) return arg;
  std::string path = cwd;
  // An empty cwd gives a name under the root, while a cwd of "/" already ends in the separator and
  // would otherwise turn "a.wav" into "//a.wav".
  if (path.empty() || path.back() != '/') path += '/';
  return path + arg;
}

std::string ProposedExportPath(const std::string& outPath, const std::string& inPath) {
  if (outPath.find('/') == std::string::npos) return inPath;
  // The folder of outPath keeps its final "/" even when inPath has none.
  return outPath.substr(0, NameStart(outPath)) + NamePart(inPath);
}

namespace {
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ext spelt as the import's extension, or in lower case.
std::string ExtensionCase(const std::string& ext, const std::string& importPath) {
  auto from = NameStart(importPath);
  while (from < importPath.size() && importPath[from] == '.') ++from;
  const auto dot = importPath.rfind('.');
  // from lies past the dots that open the name, so ".wav" has no extension here (its dot is at 0,
  // from is 1), and a dot in a folder name is passed over too.
  if (dot != std::string::npos && dot >= from) {
    const std::string own = importPath.substr(dot + 1);
    // Equal length comes first, as it keeps ext[i] in range.
    bool same = own.size() == ext.size();
    for (size_t i = 0; same && i < own.size(); ++i) same = Lower(own[i]) == Lower(ext[i]);
    if (same) return own;
  }
  std::string lower = ext;
  for (char& c : lower) c = Lower(c);
  return lower;
}
}  // namespace

std::string WithExtension(const std::string& path, const std::string& ext, const std::string& importPath) {
  const std::string spelt = ExtensionCase(ext, importPath);
  auto from = NameStart(path);
  while (from < path.size() && path[from] == '.') ++from;
  // The search runs forward, unlike rfind above: "a.b.wav" with "aif" becomes "a.aif", and ".a"
  // becomes ".a.aif".
  const auto dot = path.find('.', from);
  if (dot == std::string::npos) return path + "." + spelt;
  return path.substr(0, dot + 1) + spelt;
}
