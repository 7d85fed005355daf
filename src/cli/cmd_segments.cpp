// haoduan segments: the segments of a province or city, one per line, or
// with --long their place, carrier and source beside them.
#include <algorithm>

#include "cli/commands.h"
#include "cli/harvest_run.h"
#include "cli/list_options.h"
#include "lists/carrier.h"
#include "offline/offline_segments.h"
#include "text/encoding.h"

namespace haoduan::cli {
namespace {

// "\t区号\t邮编" of a segment as the data has them, 未知 where it has none.
std::string areaAndPostcode(const Text& member) {
  const SegmentRecord* r = nullptr;
  if (member.size() == 7 &&
      std::all_of(member.begin(), member.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    r = offlineLocationIndex().recordOf(static_cast<std::uint32_t>(std::stoul(member)));
  }
  const auto field = [](const std::string* s) -> std::string_view {
    return s && !s->empty() ? std::string_view(*s) : std::string_view("未知");
  };
  // Appended piece by piece: "literal" + std::string&& makes GCC 12 at -O3
  // warn (-Wrestrict) about a copy inside the library.
  std::string out = "\t";
  out += field(r ? &r->areaCode : nullptr);
  out += '\t';
  out += field(r ? &r->postcode : nullptr);
  return out;
}

}  // namespace

int printSegments(const JobOptions& o, CommandIo& io) {
  Selection s = resolveSelection(o.province, o.city);
  const ListChoices choices = readListChoices(o, false);
  SegmentSieve sieve(choices.filter);
  // Each city's segments go out as soon as the city is done.
  HarvestOutcome h = runCliHarvest(
      s, o.source, harvestOptionsOf(o, io), io.progress, io.err, o.quiet, [&](CitySegments&& city) {
        // Lines on a terminal shared with the bar start clean.
        io.progress.finish();
        std::string place;
        if (o.longForm) {
          place += '\t';
          place += gbkToUtf8(city.city.province);
          place += '\t';
          place += gbkToUtf8(city.city.name);
        }
        for (size_t i = 0; i < city.segments.size(); ++i) {
          const Text& m = city.segments[i];
          if (!sieve.keep(m)) continue;
          io.out << gbkToUtf8(m);
          if (o.longForm) {
            io.out << place << '\t' << gbkToUtf8(carrierName(carrierOf(m))) << '\t'
                   << segmentSourceName(city.sources[i]) << areaAndPostcode(m);
          }
          io.out << '\n';
        }
      });
  io.out.flush();
  if (!io.out) {
    io.err << "haoduan: " << standardOutputFailure(io.env) << "\n";
    return kExitFailure;
  }
  if (!choices.filter.empty() && !o.quiet) {
    io.err << "haoduan: " << filterSummary(choices.filter, sieve.counts()) << '\n';
  }
  if (h.interrupted) {
    io.err << "haoduan: 已中断：输出的是中断前获取的号码段\n";
    return io.env.interrupt->exitCode();
  }
  return h.incomplete ? kExitFailure : kExitOk;
}

}  // namespace haoduan::cli
