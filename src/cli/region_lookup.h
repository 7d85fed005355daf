// Finding the province and city a user typed on the command line in the
// region directory, and naming the closest ones when there is none.
//
// Arguments and results here are UTF-8; the directory itself stays GBK.
// Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace haoduan::cli {

struct CityName {
  std::string name;  // as the window shows it, e.g. "杭州"
  std::string slug;  // e.g. "hangzhou"
};

// The 28 headings, in the window's order.
std::vector<std::string> provinceNames();

// A heading as people write its province: the official full name (黑龙江省,
// 广西壮族自治区), the short name (黑龙江, 广西) and the pinyin
// (heilongjiang). The directory's headings are partly short (黑龙江) and
// partly full (浙江省), so each spelling is kept here.
struct ProvinceSpelling {
  std::string heading;
  std::string full;
  std::string shortName;
  std::string pinyin;
};
// Every heading's spellings, in the window's order.
std::vector<ProvinceSpelling> provinceSpellings();
// The cities under a heading, in the window's order; empty for an unknown one.
std::vector<CityName> cityNames(const std::string& province);

// The heading the argument names: the heading, the full or short name as
// written, or the pinyin in any letter case ("浙江", "zhejiang" and 浙江省 are
// 浙江省; "黑龙江省" is 黑龙江).
std::optional<std::string> findProvince(std::string_view arg);

// The index among cities of the city the argument names: its name as written
// (with 市 after it too: 杭州市), or its slug in any letter case.
std::optional<size_t> findCity(const std::vector<CityName>& cities, std::string_view arg);

// True for the arguments that mean every city of the province: "全部" (the
// window's item) and "全部,".
bool meansAllCities(std::string_view arg);

// Up to `count` of the candidates nearest to the argument, in list order:
// those that hold the argument or are held by it, or else those at the
// smallest edit distance over characters. Letter case is ignored.
std::vector<std::string> closestNames(std::string_view arg,
                                      const std::vector<std::string>& candidates, size_t count = 3);

}  // namespace haoduan::cli
