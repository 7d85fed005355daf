#include "cli/selection.h"

#include <algorithm>

#include "cli/commands.h"
#include "region/region_directory.h"
#include "text/encoding.h"

namespace haoduan::cli {

std::string joinNames(const std::vector<std::string>& names) {
  std::string s;
  for (size_t i = 0; i < names.size(); ++i) s += (i ? "、" : "") + names[i];
  return s;
}

std::vector<RegionCity> Selection::regionCities() const {
  const Text p = utf8ToGbk(province);
  std::vector<RegionCity> out;
  for (size_t i = 0; i < cities.size(); ++i) {
    if (!city || *city == i) out.push_back({p, utf8ToGbk(cities[i].name), Text(cities[i].slug)});
  }
  return out;
}

Selection resolveSelection(const std::string& provinceArg, const std::string& cityArg) {
  Selection s;
  std::optional<std::string> province = findProvince(provinceArg);
  if (!province) {
    // A city typed where the province belongs (北京 is under 直辖市). A
    // municipality is its own province as people write it: 北京, 北京 北京
    // and 北京 全部 are 直辖市 北京.
    const std::string municipalities = gbkToUtf8(municipalityHeading());
    for (const std::string& p : provinceNames()) {
      std::vector<CityName> cities = cityNames(p);
      if (std::optional<size_t> c = findCity(cities, provinceArg)) {
        if (p == municipalities &&
            (cityArg.empty() || meansAllCities(cityArg) || findCity(cities, cityArg) == c)) {
          s.province = p;
          s.cities = std::move(cities);
          s.city = c;
          return s;
        }
        if (p == municipalities) {
          throw UsageError(cities[*c].name + " 是直辖市，没有城市“" + shortenedForMessage(cityArg) +
                           "”：只写 " + cities[*c].name + " 即可");
        }
        throw UsageError("未知的省份“" + shortenedForMessage(provinceArg) + "”：" +
                         cities[*c].name + " 是 " + p + " 的城市，请写 " + p + " " +
                         cities[*c].name);
      }
    }
    // Latin letters are held against the pinyin, anything else against the
    // full names.
    const std::vector<ProvinceSpelling> spellings = provinceSpellings();
    const bool latin = std::all_of(provinceArg.begin(), provinceArg.end(),
                                   [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    std::vector<std::string> candidates;
    for (const ProvinceSpelling& p : spellings) candidates.push_back(latin ? p.pinyin : p.full);
    std::vector<std::string> named;
    for (const std::string& hit : closestNames(provinceArg, candidates)) {
      const size_t i = static_cast<size_t>(std::find(candidates.begin(), candidates.end(), hit) -
                                           candidates.begin());
      named.push_back(latin ? spellings[i].full + "（" + spellings[i].pinyin + "）"
                            : spellings[i].full);
    }
    throw UsageError("未知的省份“" + shortenedForMessage(provinceArg) + "”。" +
                     (named.empty() ? std::string() : "最接近的：" + joinNames(named)) +
                     "（haoduan provinces 列出全部）");
  }
  s.province = *province;
  s.cities = cityNames(s.province);
  if (cityArg.empty() || meansAllCities(cityArg)) return s;
  s.city = findCity(s.cities, cityArg);
  if (!s.city) {
    for (const std::string& p : provinceNames()) {
      std::vector<CityName> elsewhere = cityNames(p);
      if (std::optional<size_t> c = findCity(elsewhere, cityArg)) {
        throw UsageError(s.province + "没有城市“" + shortenedForMessage(cityArg) + "”：" +
                         elsewhere[*c].name + " 是 " + p + " 的城市，请写 " + p + " " +
                         elsewhere[*c].name);
      }
    }
    // Latin letters are held against the slugs, anything else against the names.
    const bool latin = std::all_of(cityArg.begin(), cityArg.end(),
                                   [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    std::vector<std::string> candidates;
    for (const CityName& c : s.cities) candidates.push_back(latin ? c.slug : c.name);
    std::vector<std::string> named;
    for (const std::string& hit : closestNames(cityArg, candidates)) {
      const size_t i = static_cast<size_t>(std::find(candidates.begin(), candidates.end(), hit) -
                                           candidates.begin());
      named.push_back(s.cities[i].name + "（" + s.cities[i].slug + "）");
    }
    throw UsageError(s.province + "没有城市“" + shortenedForMessage(cityArg) + "”。" +
                     (named.empty() ? std::string() : "最接近的：" + joinNames(named)) +
                     "（haoduan cities " + s.province + " 列出全部）");
  }
  return s;
}

}  // namespace haoduan::cli
