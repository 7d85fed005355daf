// haoduan generate: the number file of a province or city, as the window
// writes it, or with the list options: a mask, an opt-out list, a sample,
// CSV or vCard, files of at most N numbers.
#include <algorithm>
#include <filesystem>
#include <random>
#include <system_error>

#include "cli/commands.h"
#include "cli/harvest_run.h"
#include "cli/list_options.h"
#include "cli/segment_input.h"
#include "cli/stream_sink.h"
#include "lists/exclusion_set.h"
#include "numbers/number_file.h"
#include "offline/offline_segments.h"
#include "text/encoding.h"

namespace haoduan::cli {
namespace {

// The bar of a generation: members written of all.
class GenerationProgress : public GenerationObserver {
 public:
  explicit GenerationProgress(ProgressDisplay& progress) : progress_(progress) {}
  void started(int64_t members) override { members_ = members; }
  void stepWritten(int64_t blocksDone) override {
    if (members_ == 0) return;
    const int64_t done = std::min(blocksDone, members_);
    progress_.update(static_cast<double>(done) / members_,
                     "段 " + std::to_string(done) + "/" + std::to_string(members_),
                     static_cast<double>(done));
  }

 private:
  ProgressDisplay& progress_;
  int64_t members_ = 0;
};

bool isSegment(const Text& m) {
  return m.size() == 7 &&
         std::all_of(m.begin(), m.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Says so when a member is not the seven digits a segment has.
void noteOddMember(const SegmentList& members, std::ostream& err) {
  const auto odd =
      std::find_if(members.begin(), members.end(), [](const Text& m) { return !isSegment(m); });
  if (odd != members.end()) {
    err << "haoduan: 注意：号码段“" << gbkToUtf8(*odd)
        << "”不是 7 位数字，按原样放在每个四位尾号前\n";
  }
}

bool nonEmptyFile(const Text& name) {
  std::error_code ec;
  const std::string path = gbkToUtf8(name);
  return std::filesystem::exists(path, ec) &&
         (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) > 0);
}

// The kept segments of one place, in order.
struct PlacedSegments {
  ListPlace place;
  SegmentList segments;
};

// Where the numbers go.
struct Target {
  bool standardOutput = false;
  Text file;  // without a split
  Text base;  // with a split: files base_0001.ext ...
};

Target settleTarget(const JobOptions& o, const Selection& s, const ListChoices& c,
                    const CliEnvironment& env) {
  Target t;
  const std::string ext(listFormatExtension(c.format));
  if (o.output == "-") {
    t.standardOutput = true;
  } else if (o.output.empty()) {
    std::string f = !o.folder.empty()            ? o.folder
                    : !env.defaultFolder.empty() ? env.defaultFolder
                                                 : std::filesystem::current_path().string();
    if (f.back() != '/') f += '/';
    t.base = joinTexts(gbkPath(f, "文件夹"), utf8ToGbk(s.province), "_", utf8ToGbk(s.cityPart()));
    t.file = joinTexts(t.base, ".", ext);
  } else {
    t.file = gbkPath(o.output, "输出文件");
    // out.csv with a split gives out_0001.csv; a name without the format's
    // ending is the base as it stands.
    t.base = t.file;
    const Text ending = toLower(rightText(t.file, static_cast<int>(ext.size()) + 1));
    if (t.file.size() > ext.size() + 1 && ending == "." + ext) {
      t.base = leftText(t.file, static_cast<int>(t.file.size() - ext.size() - 1));
    }
  }
  return t;
}

ExclusionSet readExclusions(const std::string& name, std::istream& in, bool* ok,
                            std::ostream& err) {
  ExclusionSet set;
  ExclusionReader reader(set);
  *ok = true;
  try {
    readChunks(name, in, "排除文件",
               [&](const char* p, size_t n) { return reader.feed(std::string_view(p, n)); });
    reader.finish();
  } catch (const std::runtime_error& e) {
    err << "haoduan: " << e.what() << '\n';
    *ok = false;
    return set;
  }
  if (reader.failed()) {
    err << "haoduan: 排除文件 " << (name == "-" ? std::string("（标准输入）") : name) << " 的"
        << gbkToUtf8(reader.problem()) << "；没有写出任何号码\n";
    *ok = false;
  }
  return set;
}

// The window's file (or standard output): whole segments as text.
int writeWindowsFile(const SegmentList& members, const Target& t, const std::string& label,
                     bool incomplete, const JobOptions& o, CommandIo& io) {
  GenerationProgress bar(io.progress);
  if (t.standardOutput) {
    const int64_t n = static_cast<int64_t>(members.size());
    StreamSink sink(io.out);
    io.progress.start(label + "（标准输出）", "段/秒");
    GenerationReport report = writeNumbers(sink, members, bar);
    const bool flushed = sink.close() == 0;
    io.progress.finish();
    if (report.failed || !flushed) {
      io.err << "haoduan: 写出失败：写入标准输出时出错，输出不完整。\n";
      return kExitFailure;
    }
    if (!o.quiet) {
      io.err << "haoduan: 已写出 " << n << " 个号码段（" << n * 10000 << " 个号码）到标准输出\n";
    }
    return incomplete ? kExitFailure : kExitOk;
  }

  // Worth a word only where old numbers really stay in front of the new ones.
  const bool existed = nonEmptyFile(t.file);
  io.progress.start(label, "段/秒");
  GenerationReport report = writeNumberFile(t.file, members, bar);
  io.progress.finish();
  if (report.failed) {
    io.err << "haoduan: " << gbkToUtf8(report.message) << '\n';
    return kExitFailure;
  }
  if (!o.quiet) {
    io.err << "haoduan: 已写出 " << report.members << " 个号码段（" << report.members * 10000
           << " 个号码）：" << gbkToUtf8(report.fileName)
           << (existed ? "（追加在原有内容之后）" : "") << '\n';
  }
  return incomplete ? kExitFailure : kExitOk;
}

// The list writer's files: masks, exclusions, samples, CSV, vCard, splits.
int writeListFiles(const std::vector<PlacedSegments>& groups, const ListChoices& c,
                   const ExclusionSet* exclusions, const Target& t, const std::string& label,
                   bool incomplete, const JobOptions& o, CommandIo& io) {
  ListPlan plan;
  for (const PlacedSegments& g : groups) {
    Text reason;
    if (!addSegments(&plan, g.segments, addPlace(&plan, g.place), &reason)) {
      io.err << "haoduan: " << gbkToUtf8(reason)
             << "：--mask、--exclude、--sample、--split 和 csv、vcf 格式只用于 7 位号码段\n";
      return kExitFailure;
    }
  }
  plan.mask = c.mask;
  plan.exclusions = exclusions;
  plan.sample = c.sample;
  plan.sampleCount = c.sampleCount;
  plan.seed = c.seed;
  if (c.sample && !c.seedGiven) {
    std::random_device device;
    plan.seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }
  plan.format = c.format;
  plan.contactName = c.contactName;
  plan.split = c.split;

  const ListCount count = countNumbers(plan);
  if (c.sample && c.sampleCount > static_cast<std::uint64_t>(count.available)) {
    io.err << "haoduan: 只有 " << count.available << " 个号码可供抽取，少于要抽的 " << c.sampleCount
           << " 个\n";
    return kExitFailure;
  }
  const std::int64_t planned =
      c.sample ? static_cast<std::int64_t>(c.sampleCount) : count.available;

  // The files, each named before anything is written. Text files without a
  // split are appended to, as the window does; CSV, vCard and split files
  // are made new, since a second header or an overfull part would spoil them.
  std::vector<Text> names;
  const std::string ext(listFormatExtension(c.format));
  if (!t.standardOutput) {
    if (c.split > 0) {
      const std::int64_t files = std::max<std::int64_t>(1, (planned + c.split - 1) / c.split);
      for (std::int64_t k = 1; k <= files; ++k) {
        names.push_back(splitFileName(t.base, static_cast<int>(k), ext));
      }
    } else {
      names.push_back(t.file);
    }
  }
  const bool appends = c.format == ListFormat::txt && c.split == 0;
  const bool existed = !t.standardOutput && appends && nonEmptyFile(names[0]);
  if (!appends) {
    for (const Text& name : names) {
      if (nonEmptyFile(name)) {
        io.err << "haoduan: 文件已存在：" << gbkToUtf8(name) << "（" << ext
               << " 文件和分割的文件总是新建：换一个 --output 或 --folder，或先删去它）\n";
        return kExitFailure;
      }
    }
  }

  io.progress.start(label + (t.standardOutput ? "（标准输出）" : ""), "号/秒");
  const ListReport r = writeNumberList(
      plan,
      [&](int k, int* error) -> std::unique_ptr<OutputSink> {
        if (t.standardOutput) return std::make_unique<StreamSink>(io.out);
        if (k < 1 || static_cast<size_t>(k) > names.size()) {
          *error = EIO;
          return nullptr;
        }
        return openAppendFile(names[static_cast<size_t>(k) - 1], error);
      },
      [&](std::int64_t written, std::int64_t all) {
        if (all <= 0) return;
        io.progress.update(static_cast<double>(written) / static_cast<double>(all),
                           "号 " + std::to_string(written) + "/" + std::to_string(all),
                           static_cast<double>(written));
      });
  io.progress.finish();

  if (r.failed()) {
    const Text failedName = t.standardOutput ? gbk("（标准输出）")
                            : r.failedFile >= 1 && static_cast<size_t>(r.failedFile) <= names.size()
                                ? names[static_cast<size_t>(r.failedFile) - 1]
                                : Text();
    io.err << "haoduan: " << gbkToUtf8(listFailureMessage(r, failedName)) << '\n';
    return kExitFailure;
  }
  if (!o.quiet) {
    if (exclusions != nullptr) {
      io.err << "haoduan: 按排除文件去掉了 " << r.excluded << " 个号码\n";
    }
    if (c.sample && !c.seedGiven) {
      io.err << "haoduan: 抽样种子 " << plan.seed << "（加 --seed " << plan.seed
             << " 可再抽出同样的号码）\n";
    }
    io.err << "haoduan: 已写出 " << r.written << " 个号码";
    if (t.standardOutput) {
      io.err << "到标准输出\n";
    } else if (c.split > 0) {
      io.err << "，分成 " << r.files << " 个文件：" << gbkToUtf8(names.front());
      if (names.size() > 1) io.err << " … " << gbkToUtf8(names.back());
      io.err << '\n';
    } else {
      io.err << "：" << gbkToUtf8(names[0]) << (existed ? "（追加在原有内容之后）" : "") << '\n';
    }
  }
  return incomplete ? kExitFailure : kExitOk;
}

}  // namespace

int generateNumbers(const JobOptions& o, CommandIo& io) {
  Selection s = resolveSelection(o.province, o.city);
  const ListChoices c = readListChoices(o, true);
  // Settle where the numbers go before any long work.
  const Target target = settleTarget(o, s, c, io.env);

  // An opt-out list that cannot be read whole stops the run before anything
  // is written: nobody on it may be missed.
  ExclusionSet exclusions;
  if (c.exclude) {
    bool ok = false;
    exclusions = readExclusions(o.excludeFile, io.in, &ok, io.err);
    if (!ok) return kExitFailure;
  }

  SegmentSieve sieve(c.filter);
  std::vector<PlacedSegments> groups;
  HarvestOutcome h;
  if (!o.segmentsFile.empty()) {
    SegmentList members;
    try {
      members = readSegmentFile(o.segmentsFile, io.in);
    } catch (const std::runtime_error& e) {
      io.err << "haoduan: " << e.what() << '\n';
      return kExitFailure;
    }
    // Segments from a file belong to the city named; with every city, to
    // the city of the province the offline data places them in.
    const OfflineLocationIndex& index = offlineLocationIndex();
    const Text province = utf8ToGbk(s.province);
    const Text named = s.city ? utf8ToGbk(s.cities[*s.city].name) : Text();
    for (const Text& m : members) {
      if (!sieve.keep(m)) continue;
      Text city = named;
      if (!s.city && isSegment(m)) {
        const OfflineLocation& l = index.locations()[static_cast<size_t>(
            index.locationOf(static_cast<std::uint32_t>(std::stoul(m))))];
        if (l.province == province) city = l.city;
      }
      if (groups.empty() || groups.back().place.city != city) {
        groups.push_back({{province, city}, {}});
      }
      groups.back().segments.push_back(m);
    }
  } else {
    h = runCliHarvest(s, parseSource(o.source), siteRootOf(o.site), io.progress, io.err, o.quiet,
                      [&](CitySegments&& city) {
                        PlacedSegments g{{city.city.province, city.city.name}, {}};
                        for (Text& m : city.segments) {
                          if (sieve.keep(m)) g.segments.push_back(std::move(m));
                        }
                        groups.push_back(std::move(g));
                      });
  }
  if (!c.filter.empty() && !o.quiet) {
    io.err << "haoduan: " << filterSummary(c.filter, sieve.counts()) << '\n';
  }

  const std::string label = "生成 " + s.province + "_" + s.cityPart();
  if (c.windowsFile()) {
    // Members typed into a file may be anything; the site's are segments.
    SegmentList members;
    for (PlacedSegments& g : groups) {
      for (Text& m : g.segments) members.push_back(std::move(m));
    }
    if (!o.segmentsFile.empty()) noteOddMember(members, io.err);
    return writeWindowsFile(members, target, label, h.incomplete, o, io);
  }
  return writeListFiles(groups, c, c.exclude ? &exclusions : nullptr, target, label, h.incomplete,
                        o, io);
}

}  // namespace haoduan::cli
