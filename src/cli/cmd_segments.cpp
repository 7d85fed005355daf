// haoduan segments: the segments of a province or city, one per line.
#include "cli/commands.h"
#include "cli/harvest_run.h"
#include "text/encoding.h"

namespace haoduan::cli {

int printSegments(const JobOptions& o, CommandIo& io) {
  Selection s = resolveSelection(o.province, o.city);
  // Each city's segments go out as soon as the city is done.
  HarvestOutcome h = runCliHarvest(
      s, parseSource(o.source), siteRootOf(o.site), io.progress, io.err,
      [&](Text&& segments) {
        // Lines on a terminal shared with the bar start clean.
        io.progress.finish();
        for (const Text& m : splitText(segments, " ")) io.out << gbkToUtf8(m) << '\n';
      },
      io.env.interrupt ? &io.env.interrupt->stopHarvest : nullptr);
  io.out.flush();
  if (!io.out) {
    io.err << "haoduan: 写入标准输出时出错\n";
    return kExitFailure;
  }
  if (h.interrupted) {
    io.err << "haoduan: 已中断：输出的是中断前获取的号码段\n";
    return io.env.interrupt->exitCode();
  }
  return h.incomplete ? kExitFailure : kExitOk;
}

}  // namespace haoduan::cli
