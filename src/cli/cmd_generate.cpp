// haoduan generate: the number file of a province or city, as the window
// writes it, or with the list options: a mask, an opt-out list, a sample,
// CSV or vCard, files of at most N numbers.
#include <errno.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <system_error>

#include "cli/commands.h"
#include "cli/harvest_run.h"
#include "cli/list_options.h"
#include "cli/segment_input.h"
#include "cli/stream_sink.h"
#include "lists/exclusion_set.h"
#include "numbers/number_file.h"
#include "numbers/output_sink.h"
#include "numbers/segment_facts.h"
#include "numbers/write_status.h"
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

// Says once how many members were left out for not being segments.
void noteLeftOut(size_t count, const std::string& first, std::ostream& err) {
  if (count == 0) return;
  err << "haoduan: 注意：另有 " << count
      << " 项不是 7 位的手机号码段（13x 到 19x），没有写出，第一项是“" << shortened(first) << "”\n";
}

const std::atomic<bool>* writingStop(const CommandIo& io) {
  return io.env.interrupt ? &io.env.interrupt->stopWriting : nullptr;
}

// Paths go through std::filesystem as UTF-8 (char8_t), which it converts to
// the system's own form: UTF-8 as it stands on Linux, UTF-16 on Windows,
// where a plain char path would be read in the local code page instead.
std::filesystem::path pathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Of(const std::filesystem::path& path) {
  const std::u8string u = path.u8string();
  return std::string(u.begin(), u.end());
}

// The folder of --folder, made (with its parents) when it does not exist:
// typed on a command line, it is often new, where the window chooses among
// folders that exist. False, with the reason on err, when it cannot be made.
bool makeFolder(const std::string& folder, std::ostream& err) {
  std::error_code ec;
  const std::filesystem::path path = pathOf(folder);
  if (std::filesystem::is_directory(path, ec)) return true;
  if (std::filesystem::create_directories(path, ec) || std::filesystem::is_directory(path)) {
    return true;
  }
  err << "haoduan: 无法建立文件夹 " << folder << "："
      << (ec ? gbkToUtf8(fileErrorReason(ec.value())) : std::string("已有同名的文件")) << '\n';
  return false;
}

// Old numbers stay in front of the new ones only in a regular file with
// something in it; a device such as /dev/null keeps nothing.
bool hasOldNumbers(const Text& name) {
  std::error_code ec;
  const std::filesystem::path path = pathOf(gbkToUtf8(name));
  return std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) > 0 &&
         !ec;
}

// The folder a run started in; a folder deleted under the shell has none.
std::string currentFolder() {
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  if (ec) {
    throw std::runtime_error(
        "无法确定当前文件夹（它可能已被删除）：请换到一个存在的文件夹，或用 --folder 或 -o "
        "指定写到哪里");
  }
  return utf8Of(here);
}

// Where the numbers go.
struct Target {
  bool standardOutput = false;
  bool named = false;  // the user gave the name (--output): a link there may be followed
  Text file;           // without a split
  Text base;           // with a split: files base_0001.ext ...
  FileOpening appending() const {
    return named ? FileOpening::appendNamed : FileOpening::appendComposed;
  }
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
                                                 : currentFolder();
    // Either separator ends a folder on Windows; "/" alone elsewhere.
    const char separator = pathSeparator().back();
    if (f.back() != '/' && f.back() != separator) f += separator;
    t.base = numberFileBase(gbkPath(f, "文件夹"), utf8ToGbk(s.province), utf8ToGbk(s.cityPart()));
    t.file = joinTexts(t.base, ".", ext);
  } else {
    t.named = true;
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

// Reads the opt-out list whole; false (with the reason on err) when it
// cannot be read or a line is not a number.
bool readExclusions(const std::string& name, std::istream& in, ExclusionSet& set, std::ostream& err,
                    const CliInterrupt* stop) {
  ExclusionReader reader(set);
  try {
    readChunks(
        name, in, "排除文件",
        [&](const char* p, size_t n) { return reader.feed(std::string_view(p, n)); }, {}, stop);
    reader.finish();
  } catch (const std::runtime_error& e) {
    err << "haoduan: " << e.what() << '\n';
    return false;
  }
  if (reader.failed()) {
    err << "haoduan: 排除文件 " << (name == "-" ? std::string("（标准输入）") : name) << " 的"
        << gbkToUtf8(reader.problem()) << "；没有写出任何号码\n";
    return false;
  }
  return true;
}

// The window's format (into a file or standard output): whole segments as text.
int writeWindowFormat(const PackedSegments& members, const Target& t, const std::string& label,
                      int exitWhenDone, const JobOptions& o, CommandIo& io) {
  const int64_t n = static_cast<int64_t>(members.size());
  GenerationProgress bar(io.progress);
  if (t.standardOutput) {
    // A regular file behind standard output is written directly, so that a
    // write that fails part-way is cut back to whole segments.
    StreamSink stream(io.out, io.env.standardOutputError);
    std::unique_ptr<OutputSink> file;
    if (io.env.standardOutputFile >= 0) {
      io.out.flush();
      file = descriptorSink(io.env.standardOutputFile);
    }
    OutputSink& sink = file ? *file : stream;
    io.progress.start(label + "（标准输出）", "段/秒");
    GenerationReport report = writeNumbers(sink, members, bar, writingStop(io));
    const bool flushed = sink.close() == 0 && stream.close() == 0;
    io.progress.finish();
    if (report.failed() || !flushed) {
      const bool cut = report.status.tail == WriteStatus::Tail::removed;
      // The reason the descriptor or the stream gave; a stream that cannot
      // say leaves it out rather than guess.
      const int why = file ? report.status.error
                           : (io.env.standardOutputError ? io.env.standardOutputError() : 0);
      io.err << "haoduan: 写出失败：写入标准输出时出错"
             << (why != 0 ? "（" + gbkToUtf8(fileErrorReason(why)) + "）" : "") << "。已完整写出 "
             << report.written << " / " << n << " 个号码段"
             << (cut ? "，写到一半的号码段已删去" : "，其后的输出可能不完整") << "。\n";
      return kExitFailure;
    }
    if (report.cancelled) {
      io.err << "haoduan: 已中断：标准输出收到 " << report.written << " / " << n
             << " 个完整的号码段\n";
      return io.env.interrupt->exitCode();
    }
    if (!o.quiet) {
      io.err << "haoduan: 已写出 " << n << " 个号码段（" << n * 10000 << " 个号码）到标准输出\n";
    }
    return exitWhenDone;
  }

  io.progress.start(label, "段/秒");
  GenerationReport report = writeNumberFile(t.file, members, bar, writingStop(io), t.appending());
  io.progress.finish();
  if (report.failed()) {
    io.err << "haoduan: " << gbkToUtf8(report.message) << '\n';
    return kExitFailure;
  }
  if (report.cancelled) {
    io.err << "haoduan: 已中断：" << gbkToUtf8(report.fileName) << " 中有本次写出的 "
           << report.written << " / " << report.members
           << " 个完整的号码段，没有写到一半的号码段\n";
    return io.env.interrupt->exitCode();
  }
  if (!o.quiet) io.err << "haoduan: " << gbkToUtf8(writtenSummaryText(report)) << '\n';
  return exitWhenDone;
}

// The list writer's files: masks, exclusions, samples, CSV, vCard, splits.
int writeListFiles(ListPlan& plan, const ListChoices& c, const Target& t, const std::string& label,
                   int exitWhenDone, const JobOptions& o, CommandIo& io) {
  plan.mask = c.mask;
  plan.sample = o.sample > 0;
  plan.sampleCount = o.sample;
  plan.seed = o.seed.value_or(0);
  if (plan.sample && !o.seed) {
    std::random_device device;
    plan.seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }
  plan.format = c.format;
  plan.contactName = c.contactName;
  plan.split = o.split;

  const ListCount count = countNumbers(plan);
  if (!count.problem.empty()) {
    io.err << "haoduan: " << gbkToUtf8(count.problem) << '\n';
    return kExitFailure;
  }
  const std::int64_t planned = count.planned;
  // An empty file would look like a result.
  if (planned == 0) {
    io.err << "haoduan: 没有符合的号码（模板或排除文件去掉了全部号码），没有写出文件\n";
    return kExitFailure;
  }

  // Text files without a split are appended to, as the window does; CSV,
  // vCard and split files are made new, since a second header or an
  // overfull part would spoil them. Split files are named as they are
  // reached: a split into millions of files holds no list of names.
  const std::string ext(listFormatExtension(c.format));
  const bool appends = c.format == ListFormat::txt && o.split == 0;
  auto nameOf = [&](std::int64_t k) {
    return o.split > 0 ? splitFileName(t.base, k, splitParts(planned, o.split), ext) : t.file;
  };
  const bool existed = !t.standardOutput && appends && hasOldNumbers(t.file);

  io.progress.start(label + (t.standardOutput ? "（标准输出）" : ""), "号/秒");
  const ListReport r = writeNumberList(
      plan,
      [&](int k, int* error) -> std::unique_ptr<OutputSink> {
        if (t.standardOutput) {
          return std::make_unique<StreamSink>(io.out, io.env.standardOutputError);
        }
        return openOutputFile(nameOf(k), appends ? t.appending() : FileOpening::createNew, error);
      },
      [&](std::int64_t written, std::int64_t all) {
        if (all <= 0) return;
        io.progress.update(static_cast<double>(written) / static_cast<double>(all),
                           "号 " + std::to_string(written) + "/" + std::to_string(all),
                           static_cast<double>(written));
      },
      writingStop(io));
  io.progress.finish();

  const Text where = t.standardOutput    ? gbk("（标准输出）")
                     : r.failedFile >= 1 ? nameOf(r.failedFile)
                                         : Text();
  if (r.status.stage == WriteStatus::Stage::open && r.status.error == EEXIST) {
    io.err << "haoduan: 文件已存在：" << gbkToUtf8(where) << "（" << ext
           << " 文件和分割的文件总是新建：换一个 --output 或 --folder，或先删去它）";
    if (r.failedFile > 1)
      io.err << "；前 " << r.failedFile - 1 << " 个文件已写好，共 " << r.written << " 个号码";
    io.err << '\n';
    return kExitFailure;
  }
  if (r.failed()) {
    io.err << "haoduan: " << gbkToUtf8(listFailureMessage(r, where)) << '\n';
    return kExitFailure;
  }
  if (r.cancelled) {
    io.err << "haoduan: 已中断：写出了 " << r.written << " / " << planned
           << " 个号码，没有写到一半的号码\n";
    return io.env.interrupt ? io.env.interrupt->exitCode() : kExitFailure;
  }
  if (!o.quiet) {
    if (plan.exclusions != nullptr) {
      io.err << "haoduan: 按排除文件去掉了 " << r.excluded << " 个号码\n";
    }
    if (plan.sample && !o.seed) {
      io.err << "haoduan: 抽样种子 " << plan.seed << "（加 --seed " << plan.seed
             << " 可再抽出同样的号码）\n";
    }
    io.err << "haoduan: 已写出 " << r.written << " 个号码";
    if (t.standardOutput) {
      io.err << "到标准输出\n";
    } else if (o.split > 0) {
      io.err << "，分成 " << r.files << " 个文件：" << gbkToUtf8(nameOf(1));
      if (r.files > 1) io.err << " … " << gbkToUtf8(nameOf(r.files));
      io.err << '\n';
    } else {
      io.err << "：" << gbkToUtf8(t.file) << (existed ? "（追加在原有内容之后）" : "") << '\n';
    }
  }
  return exitWhenDone;
}

}  // namespace

int generateNumbers(const JobOptions& o, CommandIo& io) {
  Selection s = resolveSelection(o.province, o.city);
  const ListChoices c = readListChoices(o, true);
  // Settle where the numbers go before any long work.
  const Target target = settleTarget(o, s, c, io.env);
  if (o.output.empty() && !o.folder.empty() && !makeFolder(o.folder, io.err)) return kExitFailure;

  // An opt-out list that cannot be read whole stops the run before anything
  // is written: nobody on it may be missed.
  ExclusionSet exclusions;
  try {
    if (c.exclude && !readExclusions(o.excludeFile, io.in, exclusions, io.err, io.env.interrupt)) {
      return kExitFailure;
    }
  } catch (const InputInterrupted& stopped) {
    io.err << "haoduan: 已中断：排除文件没有读完，没有写出任何文件\n";
    return stopped.exitCode;
  }

  // The kept members: packed for the window's file, placed for the list
  // writer (a CSV row names the city of its segment).
  const bool windows = inWindowFormat(o, c);
  SegmentSieve sieve(c.filter);
  PackedSegments members;
  ListPlan plan;
  plan.exclusions = c.exclude ? &exclusions : nullptr;
  std::string notSegment;  // list writer: the first member that is not seven digits
  size_t kept = 0;
  size_t leftOut = 0;  // window format: members that are not segments
  std::string firstLeftOut;
  auto take = [&](std::string_view m, std::uint32_t place) {
    if (windows && !isMobileSegment(m)) {
      // Never written as numbers: a word or a torn token would give garbage.
      if (leftOut++ == 0) firstLeftOut = gbkToUtf8(m);
      return;
    }
    if (!sieve.keep(m)) return;
    ++kept;
    if (windows) {
      members.append(m);
    } else if (!addSegment(&plan, m, place) && notSegment.empty()) {
      notSegment = gbkToUtf8(m);
    }
  };

  HarvestOutcome h;
  if (!o.segmentsFile.empty()) {
    PackedSegments read;
    try {
      read = readSegmentFile(o.segmentsFile, io.in, io.env.interrupt);
    } catch (const InputInterrupted& stopped) {
      io.err << "haoduan: 已中断：号码段文件没有读完，没有写出任何文件\n";
      return stopped.exitCode;
    } catch (const std::runtime_error& e) {
      io.err << "haoduan: " << e.what() << '\n';
      return kExitFailure;
    }
    // Segments from a file belong to the city named; with every city, to
    // the city of the province the offline data places them in.
    const OfflineLocationIndex& index = offlineLocationIndex();
    const Text province = utf8ToGbk(s.province);
    const Text named = s.city ? utf8ToGbk(s.cities[*s.city].name) : Text();
    std::map<Text, std::uint32_t> places;
    for (size_t i = 0; i < read.size(); ++i) {
      const std::string_view m = read[i];
      std::uint32_t place = 0;
      if (!windows) {
        Text city = named;
        if (!s.city && isMobileSegment(m)) {
          const int l = index.locationOf(static_cast<std::uint32_t>(std::stoul(std::string(m))));
          const OfflineLocation& where = index.locations()[static_cast<size_t>(l)];
          if (where.province == province) city = where.city;
        }
        auto it = places.find(city);
        if (it == places.end()) it = places.emplace(city, addPlace(&plan, {province, city})).first;
        place = it->second;
      }
      take(m, place);
    }
  } else {
    h = runCliHarvest(s, o.source, harvestOptionsOf(o, io), io.progress, io.err, o.quiet,
                      [&](CitySegments&& city) {
                        const std::uint32_t place =
                            windows ? 0 : addPlace(&plan, {city.city.province, city.city.name});
                        for (const Text& m : city.segments) take(m, place);
                      });
  }
  noteLeftOut(leftOut, firstLeftOut, io.err);
  if (!c.filter.empty() && !o.quiet) {
    io.err << "haoduan: " << filterSummary(c.filter, sieve.counts()) << '\n';
  }
  int exitWhenDone = h.incomplete ? kExitFailure : kExitOk;
  if (h.interrupted) {
    io.err << "haoduan: 已中断获取：只写出中断前获取的 " << kept
           << " 个号码段（再按一次 Ctrl+C 停止写出）\n";
    exitWhenDone = io.env.interrupt->exitCode();
    // The stop asked for the harvest; the writing of what was found goes on,
    // and the next press stops it at a whole block, not the process.
    io.env.interrupt->stopWriting = false;
    io.env.interrupt->presses = 0;
  }
  // An empty file would look like a result.
  if (kept == 0) {
    io.err << "haoduan: 没有号码段，没有写出文件\n";
    return h.interrupted ? exitWhenDone : kExitFailure;
  }
  if (!notSegment.empty()) {
    io.err << "haoduan: “" << shortened(notSegment) << "”不是 7 位数字的号码段："
           << "--mask、--exclude、--sample、--split 和 csv、vcf 格式只用于 7 位号码段\n";
    return kExitFailure;
  }

  const std::string label = "生成 " + s.province + "_" + s.cityPart();
  if (windows) return writeWindowFormat(members, target, label, exitWhenDone, o, io);
  return writeListFiles(plan, c, target, label, exitWhenDone, o, io);
}

}  // namespace haoduan::cli
