#include "cli/region_lookup.h"

#include <algorithm>
#include <numeric>

#include "region/region_directory.h"
#include "text/encoding.h"
#include "text/utf8_text.h"

namespace haoduan::cli {

namespace {

// Code points of a UTF-8 text, ASCII letters folded to small.
std::u32string foldedCodePoints(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    char32_t c = nextCodePoint(s, &i);
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    out.push_back(c);
  }
  return out;
}

size_t editDistance(const std::u32string& a, const std::u32string& b) {
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), 0);
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

}  // namespace

std::vector<std::string> provinceNames() {
  std::vector<std::string> out;
  for (const Text& p : regionProvinces()) out.push_back(gbkToUtf8(p));
  return out;
}

std::vector<CityName> cityNames(const std::string& province) {
  std::vector<CityName> out;
  for (const RegionCity& c : regionCities(utf8ToGbk(province))) {
    out.push_back({gbkToUtf8(c.name), gbkToUtf8(c.slug)});
  }
  return out;
}

std::optional<std::string> findProvince(std::string_view arg) {
  const std::string withSuffix = std::string(arg) + "省";
  for (const std::string& p : provinceNames()) {
    if (p == arg || (!arg.empty() && p == withSuffix)) return p;
  }
  return std::nullopt;
}

std::optional<size_t> findCity(const std::vector<CityName>& cities, std::string_view arg) {
  if (arg.empty()) return std::nullopt;
  for (size_t i = 0; i < cities.size(); ++i) {
    if (cities[i].name == arg) return i;
  }
  const std::u32string folded = foldedCodePoints(arg);
  for (size_t i = 0; i < cities.size(); ++i) {
    if (foldedCodePoints(cities[i].slug) == folded) return i;
  }
  return std::nullopt;
}

bool meansAllCities(std::string_view arg) {
  return arg == "全部" || arg == "全部,";
}

std::vector<std::string> closestNames(std::string_view arg,
                                      const std::vector<std::string>& candidates, size_t count) {
  const std::u32string a = foldedCodePoints(arg);
  // Names holding what was typed come first ("杭" -> 杭州); failing those, the
  // names at the smallest edit distance, so that a far guess stays unnamed.
  std::vector<std::pair<size_t, size_t>> ranked;  // distance, index
  bool anyHolds = false;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const std::u32string c = foldedCodePoints(candidates[i]);
    const bool holds =
        !a.empty() && (c.find(a) != std::u32string::npos || a.find(c) != std::u32string::npos);
    anyHolds = anyHolds || holds;
    ranked.emplace_back(holds ? 0 : editDistance(a, c) + 1, i);
  }
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> out;
  for (size_t k = 0; k < ranked.size() && out.size() < count; ++k) {
    if (ranked[k].first != ranked[0].first) break;
    out.push_back(candidates[ranked[k].second]);
  }
  return out;
}

}  // namespace haoduan::cli
