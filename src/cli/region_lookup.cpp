/*
 * Matches user-typed province and city names against the region directory. The directory stores
 * GBK, so its names are converted to UTF-8 here. Province spellings combine each directory heading
 * with a built-in table of full, short and pinyin names. A heading the table lacks falls back to
 * its own name. Lookups try exact spellings first and then letter-case-folded ones. When a lookup
 * fails, `closestNames` ranks candidates that contain the input, or are contained by it, above all
 * others. The rest are ranked by edit distance over code points. Only the candidates tied for the
 * best rank are returned.
 */
#include "cli/region_lookup.h"

#include <algorithm>
#include <iterator>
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
    // Advances i past one code point. Only ASCII letters are folded; Chinese characters are left
    // as they are.
    char32_t c = nextCodePoint(s, &i);
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    out.push_back(c);
  }
  return out;
}

// Levenshtein distance kept in one row: row[j] is the distance from a's first i code points to b's
// first j, and `diagonal` holds the previous row's j-1. Example: "hangzou" to "hangzhou" gives 1.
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

bool sameFolded(std::string_view a, std::string_view b) {
  // An empty spelling never matches, so a heading without pinyin cannot be found through it.
  return !a.empty() && foldedCodePoints(a) == foldedCodePoints(b);
}

struct KnownSpelling {
  std::string_view heading, full, shortName, pinyin;
};

// The official names and their pinyin (陕西 is Shaanxi, to tell it from
// 山西 Shanxi). The municipalities' heading is no province: it keeps its
// own name, and each municipality is found as a city (北京).
constexpr KnownSpelling kKnownSpellings[] = {
    {"直辖市", "直辖市", "直辖市", "zhixiashi"},
    {"浙江省", "浙江省", "浙江", "zhejiang"},
    {"江苏省", "江苏省", "江苏", "jiangsu"},
    {"广东省", "广东省", "广东", "guangdong"},
    {"福建省", "福建省", "福建", "fujian"},
    {"湖南省", "湖南省", "湖南", "hunan"},
    {"湖北省", "湖北省", "湖北", "hubei"},
    {"辽宁省", "辽宁省", "辽宁", "liaoning"},
    {"吉林省", "吉林省", "吉林", "jilin"},
    {"黑龙江", "黑龙江省", "黑龙江", "heilongjiang"},
    {"河北省", "河北省", "河北", "hebei"},
    {"河南省", "河南省", "河南", "henan"},
    {"山东省", "山东省", "山东", "shandong"},
    {"陕西省", "陕西省", "陕西", "shaanxi"},
    {"甘肃省", "甘肃省", "甘肃", "gansu"},
    {"山西省", "山西省", "山西", "shanxi"},
    {"四川省", "四川省", "四川", "sichuan"},
    {"贵州省", "贵州省", "贵州", "guizhou"},
    {"安徽省", "安徽省", "安徽", "anhui"},
    {"江西省", "江西省", "江西", "jiangxi"},
    {"云南省", "云南省", "云南", "yunnan"},
    {"内蒙古", "内蒙古自治区", "内蒙古", "neimenggu"},
    {"广西", "广西壮族自治区", "广西", "guangxi"},
    {"海南省", "海南省", "海南", "hainan"},
    {"新疆", "新疆维吾尔自治区", "新疆", "xinjiang"},
    {"西藏", "西藏自治区", "西藏", "xizang"},
    {"青海省", "青海省", "青海", "qinghai"},
    {"宁夏", "宁夏回族自治区", "宁夏", "ningxia"},
};

}  // namespace

std::vector<ProvinceSpelling> provinceSpellings() {
  std::vector<ProvinceSpelling> out;
  // The output follows the directory's order; the table only supplies spellings, looked up by
  // heading.
  for (const std::string& heading : provinceNames()) {
    const auto known = std::find_if(std::begin(kKnownSpellings), std::end(kKnownSpellings),
                                    [&](const KnownSpelling& k) { return k.heading == heading; });
    if (known != std::end(kKnownSpellings)) {
      out.push_back({heading, std::string(known->full), std::string(known->shortName),
                     std::string(known->pinyin)});
      continue;
    }
    // A heading this table does not know still goes by its own name, with
    // and without 省.
    std::string_view bare = heading;
    // "某省" yields the short name "某"; a heading without 省 is its own short name. Its pinyin stays
    // empty.
    if (bare.ends_with("省")) bare.remove_suffix(std::string_view("省").size());
    out.push_back({heading, heading, std::string(bare), std::string()});
  }
  return out;
}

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
  if (arg.empty()) return std::nullopt;
  const std::vector<ProvinceSpelling> all = provinceSpellings();
  // Every heading's exact spellings are tried before any pinyin, so a Chinese name never loses to
  // a pinyin match.
  for (const ProvinceSpelling& p : all) {
    if (p.heading == arg || p.full == arg || p.shortName == arg) return p.heading;
  }
  for (const ProvinceSpelling& p : all) {
    if (sameFolded(p.pinyin, arg)) return p.heading;
  }
  return std::nullopt;
}

std::optional<size_t> findCity(const std::vector<CityName>& cities, std::string_view arg) {
  if (arg.empty()) return std::nullopt;
  for (size_t i = 0; i < cities.size(); ++i) {
    if (cities[i].name == arg) return i;
  }
  for (size_t i = 0; i < cities.size(); ++i) {
    // "杭州市" finds 杭州 only after no city is literally named that.
    if (cities[i].name + "市" == arg) return i;
  }
  const std::u32string folded = foldedCodePoints(arg);
  for (size_t i = 0; i < cities.size(); ++i) {
    // Slugs are compared folded: "HangZhou" finds "hangzhou".
    if (foldedCodePoints(cities[i].slug) == folded) return i;
  }
  return std::nullopt;
}

bool meansAllCities(std::string_view arg) {
  // Exact texts only; no trimming or folding.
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
    // Holding scores 0 and the others get distance+1, so any holding name ranks ahead of every
    // distance match.
    ranked.emplace_back(holds ? 0 : editDistance(a, c) + 1, i);
  }
  // A stable sort keeps the list order among equal scores.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> out;
  for (size_t k = 0; k < ranked.size() && out.size() < count; ++k) {
    // Stops at the first score worse than the best: with distances 2, 2, 3, only the two names at
    // 2 are returned, up to `count`.
    if (ranked[k].first != ranked[0].first) break;
    out.push_back(candidates[ranked[k].second]);
  }
  return out;
}

}  // namespace haoduan::cli
