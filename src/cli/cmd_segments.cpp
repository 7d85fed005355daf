// haoduan segments: the segments of a province or city, one per line, or
// with --long their place, carrier and source beside them.
#include <CLI/CLI.hpp>
#include <algorithm>

#include "cli/harvest_run.h"
#include "cli/job_command.h"
#include "lists/carrier.h"
#include "offline/offline_segments.h"
#include "region/region_directory.h"
#include "text/encoding.h"

namespace haoduan::cli {
namespace {

// "\t区号\t邮编" of a segment as the data has them, 未知 where it has none.
std::string areaAndPostcode(const Text& member) {
  const SegmentRecord* r = nullptr;
  if (member.size() == 7 &&
      std::all_of(member.begin(), member.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    r = offlineLocationIndex().recordOf(static_cast<std::uint32_t>(std::stoul(member.bytes())));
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

// The name of a segment's source in --long lines: the words --source takes.
std::string_view sourceName(SegmentSource source) {
  return source == SegmentSource::site ? "site" : "offline";
}

class SegmentsCommand final : public JobCommand {
 public:
  SegmentsCommand() : JobCommand(o_) {}
  void declare(CLI::App& program) override;
  int run(CommandIo& io) override;

 private:
  JobOptions o_;
  bool longForm_ = false;
};

void SegmentsCommand::declare(CLI::App& program) {
  app = addCommand(program, "segments", "获取号码段，每行一个，写到标准输出");
  declareJobOptions();
  app->add_flag("--long", longForm_,
                "每行：号码段、省份、城市、运营商、来源、区号、邮编（制表符分隔）");
  app->footer(
      std::string(kSourceFooter) + kFilterFooter + "\n" +
      examples({{"haoduan segments 浙江省 杭州 --source offline", "杭州的号码段，不联网"},
                {"haoduan segments 浙江省 hangzhou -q", "网站的号码段，不显示进度"},
                {"haoduan segments 浙江省 杭州 --timeout 20", "每个页面最多等 20 秒"},
                {"haoduan segments 浙江省 杭州 --site http://127.0.0.1:8080/", "换一个号码段网站"},
                {"haoduan segments 浙江省 杭州 --source merge --long",
                 "网站加离线，带城市、运营商、来源"},
                {"haoduan segments 浙江省 --carrier 移动,联通", "只要中国移动和中国联通的号码段"},
                {"haoduan segments 浙江省 --prefix 139,1380571", "只要以 139 或 1380571 开头的"},
                {"haoduan segments 浙江省 --unique", "重复的号码段只留一个"}}) +
      "\n"
      "退出码：0 成功；1 有页面无响应、又没有离线数据补上（已获取的号码段照常输出）；\n"
      "2 用法错误。");
}

int SegmentsCommand::run(CommandIo& io) {
  readJobOptions();
  if (!useDataOption(o_.dataFile, io)) return kExitFailure;
  const JobOptions& o = o_;
  Selection s = resolveSelection(o.province, o.city);
  const SegmentFilter filter = readSegmentFilter();
  SegmentSieve sieve(filter);
  // Each city's segments go out as soon as the city is done.
  HarvestOutcome h = runCliHarvest(
      s, o.source, harvestOptionsOf(o, io), io.progress, io.err, o.quiet, [&](CitySegments&& city) {
        // Lines on a terminal shared with the bar start clean.
        io.progress.finish();
        std::string place;
        if (longForm_) {
          place += '\t';
          place += gbkToUtf8(provinceAsWritten(city.city.province, city.city.name));
          place += '\t';
          place += gbkToUtf8(city.city.name);
        }
        for (size_t i = 0; i < city.segments.size(); ++i) {
          const Text& m = city.segments[i];
          if (!sieve.keep(m)) continue;
          io.out << gbkToUtf8(m);
          if (longForm_) {
            io.out << place << '\t' << gbkToUtf8(carrierName(carrierOf(m))) << '\t'
                   << sourceName(city.sources[i]) << areaAndPostcode(m);
          }
          io.out << '\n';
        }
      });
  if (const int written = finishOutput(io); written != kExitOk) return written;
  if (!filter.empty() && !o.quiet) {
    io.err << "haoduan: " << filterSummary(filter, sieve.counts()) << '\n';
  }
  if (h.interrupted) {
    io.err << "haoduan: 已中断：输出的是中断前获取的号码段\n";
    return io.env.interrupt->exitCode();
  }
  return h.incomplete ? kExitFailure : kExitOk;
}

}  // namespace

std::unique_ptr<Command> segmentsCommand() {
  return std::make_unique<SegmentsCommand>();
}

}  // namespace haoduan::cli
