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
// The cities under a heading, in the window's order; empty for an unknown one.
std::vector<CityName> cityNames(const std::string& province);

// The heading the argument names: the heading as written, or, for a heading
// ending in 省, the heading without it ("浙江" is 浙江省).
std::optional<std::string> findProvince(std::string_view arg);

// The index among cities of the city the argument names: its name as written,
// or its slug in any letter case.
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
