#include <algorithm>
#include <cctype>

#include "cli/commands.h"

namespace haoduan::cli {
namespace {

// An http:// or https:// address with a host and, if given, a port 1..65535.
bool isSiteUrl(const std::string& url) {
  std::string lower = url;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  size_t start = lower.rfind("http://", 0) == 0    ? 7
                 : lower.rfind("https://", 0) == 0 ? 8
                                                   : std::string::npos;
  if (start == std::string::npos) return false;
  const size_t end = std::min(url.find_first_of("/?#", start), url.size());
  std::string authority = url.substr(start, end - start);
  if (authority.find('@') != std::string::npos) authority.erase(0, authority.rfind('@') + 1);
  // A bracketed IPv6 address holds colons of its own.
  const size_t close = authority.rfind(']');
  const size_t colon = authority.find(':', close == std::string::npos ? 0 : close);
  const std::string host = authority.substr(0, colon);
  if (host.empty() || host.find_first_of(" \t\r\n") != std::string::npos) return false;
  if (colon == std::string::npos) return true;
  const std::string port = authority.substr(colon + 1);
  if (port.empty() || port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const int n = std::stoi(port);
  return n >= 1 && n <= 65535;
}

}  // namespace

// Option combinations the parser does not check, as one-line reasons.
void checkJobOptions(const JobOptions& o, bool isGenerate) {
  if (o.source != "site" && o.source != "offline" && o.source != "auto") {
    throw UsageError("--source 只能是 site、offline 或 auto，不是“" + o.source + "”");
  }
  if (!o.site.empty() && o.source == "offline") {
    throw UsageError("--site 只用于 --source site 或 auto");
  }
  if (!o.site.empty() && !isSiteUrl(o.site)) {
    throw UsageError("--site 要写 http:// 或 https:// 开头、端口在 1 到 65535 之间的网址，不是“" +
                     o.site + "”");
  }
  if (!isGenerate) return;
  if (!o.segmentsFile.empty() && (o.source != "auto" || !o.site.empty())) {
    throw UsageError("--segments 给出了号码段，不能再用 --source 或 --site");
  }
  if (!o.output.empty() && !o.folder.empty()) {
    throw UsageError("--output 与 --folder 只能用一个");
  }
}

}  // namespace haoduan::cli
