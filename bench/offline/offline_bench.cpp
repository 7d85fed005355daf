// Times the offline segment source: its first use (which builds the index),
// then every one of the 362 cities of the directory, each asked once, and
// compares the mean city against the work the index saves, one pass of the
// geocoder over all 700000 segments (what answering a city without an index
// would take). Prints one line per city and a summary with the ratio.
//
// --quick skips the geocoder pass (about five seconds).
#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumber.pb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "directory_cities.h"
#include "offline/offline_segments.h"
#include "text/encoding.h"

using namespace haoduan;
using Clock = std::chrono::steady_clock;

namespace {

double microsecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const auto& cities = test::directoryCities();
  std::printf("offline segments, libphonenumber %s, %zu cities\n", offlineDataVersion().c_str(),
              cities.size());

  // The first call of the process builds the index; the same city asked again
  // shows what is left of it once the index exists.
  auto start = Clock::now();
  const Text first = offlineSegments(cities[0].heading, cities[0].name);
  const double firstUse = microsecondsSince(start);
  start = Clock::now();
  const Text again = offlineSegments(cities[0].heading, cities[0].name);
  const double secondUse = microsecondsSince(start);
  std::printf("first use (%s, %zu segments): %.1f us; the same city again: %.1f us\n",
              gbkToUtf8(cities[0].name).c_str(), first.size() / 8, firstUse, secondUse);

  std::vector<double> times;
  std::size_t totalSegments = 0;
  const auto allStart = Clock::now();
  for (const test::DirectoryCity& city : cities) {
    start = Clock::now();
    const Text text = offlineSegments(city.heading, city.name);
    const double t = microsecondsSince(start);
    times.push_back(t);
    totalSegments += text.size() / 8;
    std::printf("  %s %s: %zu segments, %.1f us\n", gbkToUtf8(city.heading).c_str(),
                gbkToUtf8(city.name).c_str(), text.size() / 8, t);
  }
  const double all = microsecondsSince(allStart);
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  const double mean = all / static_cast<double>(cities.size());
  std::printf(
      "all %zu cities: %.1f ms for %zu segments; per city mean %.1f us, median %.1f us, "
      "max %.1f us\n",
      cities.size(), all / 1000.0, totalSegments, mean, sorted[sorted.size() / 2], sorted.back());

  if (quick) return 0;
  i18n::phonenumbers::PhoneNumberOfflineGeocoder geocoder;
  const icu::Locale chinese("zh", "CN");
  start = Clock::now();
  std::size_t described = 0;
  for (std::uint32_t segment = 1300000; segment <= 1999999; ++segment) {
    i18n::phonenumbers::PhoneNumber number;
    number.set_country_code(86);
    number.set_national_number(static_cast<std::uint64_t>(segment) * 10000u);
    if (!geocoder.GetDescriptionForNumber(number, chinese).empty()) ++described;
  }
  const double scan = microsecondsSince(start);
  std::printf("reference, one geocoder pass over all segments: %.1f ms (%zu described)\n",
              scan / 1000.0, described);
  std::printf("ratio, geocoder pass / mean indexed city: %.0fx; / first use: %.0fx\n", scan / mean,
              scan / firstUse);
  return 0;
}
