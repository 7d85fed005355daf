// haoduan generate: the number file of a province or city, as the window
// writes it, or with the list options: a mask, an opt-out list, a sample,
// CSV or vCard, files of at most N numbers.
#include <errno.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <system_error>

#include "cli/harvest_run.h"
#include "cli/help_examples.h"
#include "cli/job_command.h"
#include "cli/segment_input.h"
#include "cli/stream_sink.h"
#include "lists/exclusion_set.h"
#include "lists/list_writer.h"
#include "lists/number_mask.h"
#include "numbers/number_file.h"
#include "numbers/output_sink.h"
#include "numbers/segment_facts.h"
#include "numbers/write_status.h"
#include "offline/offline_segments.h"
#include "text/encoding.h"

namespace haoduan::cli {
namespace {

// generate's options besides those it shares with segments.
struct GenerateOptions : JobOptions {
  std::string segmentsFile, folder, output;
  std::string mask, excludeFile;
  std::uint64_t sample = 0;           // numbers to draw at random; 0: no sample
  std::optional<std::uint64_t> seed;  // the sample's; none: a random one, told to the user
  std::int64_t split = 0;             // numbers per file at most; 0: one file
  std::string format = "txt";
  std::string name;
  bool nameGiven = false;
};

// The options read into what the engines take.
struct ListChoices {
  SegmentFilter filter;
  NumberMask mask;
  ListFormat format = ListFormat::txt;
  Text contactName;  // GBK
  bool exclude = false;
};

// Only whole segments as text into one destination: the window's own format
// and writer, byte for byte.
bool inWindowFormat(const GenerateOptions& o, const ListChoices& c) {
  return c.mask.all() && !c.exclude && o.sample == 0 && c.format == ListFormat::txt && o.split == 0;
}

// Numbers per split file at most: far above any list one city gives, and
// small enough that no count of files or numbers derived from it overflows.
constexpr std::uint64_t kMaxSplit = 1000000000;

// A whole number of at least `least` that fits 64 bits, as the user typed it.
std::uint64_t readCount(const std::string& text, const char* option, std::uint64_t least) {
  std::uint64_t value = 0;
  bool ok = !text.empty() && text.size() <= 20;
  for (char c : text) {
    if (c < '0' || c > '9') {
      ok = false;
      break;
    }
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) {
      ok = false;
      break;
    }
    value = value * 10 + digit;
  }
  if (!ok || value < least) {
    throw UsageError(std::string(option) + " 要一个" + (least > 0 ? "正" : "非负") + "整数，不是“" +
                     shortenedForMessage(text) + "”");
  }
  return value;
}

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

// The rows of one sheet in Excel and WPS 表格.
constexpr std::int64_t kSheetRows = 1048576;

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
bool hasOldNumbers(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path path = pathOf(name);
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

// The engines word their messages in GBK, which cannot spell every name a
// command line takes (Korean, emoji): they get this mark in the name's
// place, and the name goes in once the message is UTF-8.
const Text kNameMark = "\x1F";

std::string withName(const Text& gbkMessage, const std::string& utf8Name) {
  std::string m = gbkToUtf8(gbkMessage);
  for (size_t at = m.find(kNameMark); at != std::string::npos;
       at = m.find(kNameMark, at + utf8Name.size())) {
    m.replace(at, kNameMark.size(), utf8Name);
  }
  return m;
}

// Where the numbers go. Names are UTF-8, as typed, and open as such.
struct Target {
  bool standardOutput = false;
  bool named = false;  // the user gave the name (--output): a link there may be followed
  std::string file;    // without a split
  std::string base;    // with a split: files base_0001.ext ...
  FileOpening appending() const {
    return named ? FileOpening::appendNamed : FileOpening::appendComposed;
  }
};

Target settleTarget(const GenerateOptions& o, const Selection& s, const ListChoices& c,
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
    t.base = f + gbkToUtf8(numberFileBase(Text(), utf8ToGbk(s.province), utf8ToGbk(s.cityPart())));
    t.file = joinTexts(t.base, ".", ext);
  } else {
    t.named = true;
    t.file = o.output;
    // out.csv with a split gives out_0001.csv; a name without the format's
    // ending is the base as it stands.
    t.base = t.file;
    const Text ending = toLower(rightText(t.file, static_cast<int>(ext.size()) + 1));
    if (t.file.size() > ext.size() + 1 && ending == Text("." + ext)) {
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
    sayFailure(err, reader.status(),
               "排除文件 " + (name == "-" ? std::string("（标准输入）") : name) + " 的",
               "；没有写出任何号码");
    return false;
  }
  return true;
}

// The window's format (into a file or standard output): whole segments as text.
int writeWindowFormat(const PackedSegments& members, const Target& t, const std::string& label,
                      int exitWhenDone, const GenerateOptions& o, CommandIo& io) {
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
  GenerationReport report =
      writeNumberFileUtf8(t.file, kNameMark, members, bar, writingStop(io), t.appending());
  io.progress.finish();
  if (report.failed()) {
    io.err << "haoduan: " << withName(report.message, t.file) << '\n';
    return kExitFailure;
  }
  if (report.cancelled) {
    io.err << "haoduan: 已中断：" << t.file << " 中有本次写出的 " << report.written << " / "
           << report.members << " 个完整的号码段，没有写到一半的号码段\n";
    return io.env.interrupt->exitCode();
  }
  if (!o.quiet) io.err << "haoduan: " << withName(writtenSummaryText(report), t.file) << '\n';
  return exitWhenDone;
}

// The list writer's files: masks, exclusions, samples, CSV, vCard, splits.
// The run's choices in the plan; a sample without --seed gets a seed here.
void fillPlan(ListPlan& plan, const ListChoices& c, const GenerateOptions& o) {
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
}

// What a finished writing says: why it failed, where it stopped, or what it
// wrote where. nameOf names the k-th file.
int reportListWrite(const ListReport& r, const ListPlan& plan, const Target& t,
                    std::int64_t planned, bool existed,
                    const std::function<std::string(std::int64_t)>& nameOf, int exitWhenDone,
                    const GenerateOptions& o, CommandIo& io) {
  const std::string where = t.standardOutput    ? std::string("（标准输出）")
                            : r.failedFile >= 1 ? nameOf(r.failedFile)
                                                : std::string();
  if (r.status.stage == WriteStatus::Stage::open && r.status.error == EEXIST) {
    io.err << "haoduan: 文件已存在：" << where
           << "（csv、vcf 文件和分割的文件总是新建，已存在时不写出：换一个 --output 或 "
              "--folder，或先删去它）";
    if (r.failedFile > 1)
      io.err << "；前 " << r.failedFile - 1 << " 个文件已写好，共 " << r.written << " 个号码";
    io.err << '\n';
    return kExitFailure;
  }
  if (r.failed()) {
    io.err << "haoduan: " << withName(listFailureMessage(r, kNameMark), where) << '\n';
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
      io.err << "，分成 " << r.files << " 个文件：" << nameOf(1);
      if (r.files > 1) io.err << " … " << nameOf(r.files);
      io.err << '\n';
    } else {
      io.err << "：" << t.file << (existed ? "（追加在原有内容之后）" : "") << '\n';
    }
  }
  return exitWhenDone;
}

int writeListFiles(ListPlan& plan, const ListChoices& c, const Target& t, const std::string& label,
                   int exitWhenDone, const GenerateOptions& o, CommandIo& io) {
  fillPlan(plan, c, o);

  const ListCount count = countNumbers(plan);
  if (!count.refusal.ok()) {
    sayFailure(io.err, count.refusal);
    return kExitFailure;
  }
  const std::int64_t planned = count.planned;
  // An empty file would look like a result.
  if (planned == 0) {
    io.err << "haoduan: 没有符合的号码（模板或排除文件去掉了全部号码），没有写出文件\n";
    return kExitFailure;
  }

  // A spreadsheet shows 1048576 rows of a sheet and drops the rest without
  // a word; the header takes one.
  if (c.format == ListFormat::csv) {
    const std::int64_t rows =
        (o.split > 0 ? std::min<std::int64_t>(planned, o.split) : planned) + 1;
    if (rows > kSheetRows) {
      io.err << "haoduan: 注意：csv 文件将有 " << rows << " 行（含表头），表格软件一张表最多 "
             << kSheetRows << " 行，多出的行不会显示；要在表格软件中打开，请加 --split "
             << kSheetRows - 1 << '\n';
    }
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
      [&](std::int64_t k, std::unique_ptr<OutputSink>* sink) {
        if (t.standardOutput) {
          *sink = std::make_unique<StreamSink>(io.out, io.env.standardOutputError);
          return Status();
        }
        return openOutputFileUtf8(nameOf(k), appends ? t.appending() : FileOpening::createNew,
                                  sink);
      },
      [&](std::int64_t written, std::int64_t all) {
        if (all <= 0) return;
        io.progress.update(static_cast<double>(written) / static_cast<double>(all),
                           "号 " + std::to_string(written) + "/" + std::to_string(all),
                           static_cast<double>(written));
      },
      writingStop(io));
  io.progress.finish();

  return reportListWrite(r, plan, t, planned, existed, nameOf, exitWhenDone, o, io);
}

// The members a run keeps, as they arrive: a member that passes the
// filters goes packed into `members` for the window's format, or placed into
// the list writer's plan (a CSV row names the city of its segment).
class KeptMembers {
 public:
  KeptMembers(const ListChoices& c, bool windowFormat, const ExclusionSet* exclusions)
      : windowFormat_(windowFormat), sieve_(c.filter) {
    plan.exclusions = exclusions;
  }

  // The place of the members that follow; the window's format has none.
  std::uint32_t place(const Text& province, const Text& city) {
    if (windowFormat_) return 0;
    const auto [it, added] = places_.try_emplace({province, city}, 0);
    if (added) it->second = addPlace(&plan, {province, city});
    return it->second;
  }

  void take(std::string_view m, std::uint32_t place) {
    if (windowFormat_ && !isMobileSegment(m)) {
      // Never written as numbers: a word or a torn token would give garbage.
      if (leftOut_++ == 0) firstLeftOut_ = gbkToUtf8(m);
      return;
    }
    if (!sieve_.keep(m)) return;
    ++kept;
    if (windowFormat_) {
      members.append(m);
    } else if (!addSegment(&plan, m, place) && notSegment.empty()) {
      notSegment = gbkToUtf8(m);
    }
  }

  // Says once how many members were left out for not being segments, and
  // what the filters kept.
  void report(const ListChoices& c, bool quiet, std::ostream& err) const {
    if (leftOut_ > 0) {
      err << "haoduan: 注意：另有 " << leftOut_
          << " 项不是 7 位的手机号码段（13x 到 19x），没有写出，第一项是“"
          << shortenedForMessage(firstLeftOut_) << "”\n";
    }
    if (!c.filter.empty() && !quiet) {
      err << "haoduan: " << filterSummary(c.filter, sieve_.counts()) << '\n';
    }
  }

  PackedSegments members;  // window format
  ListPlan plan;           // list writer
  std::string notSegment;  // list writer: the first member that is not seven digits
  size_t kept = 0;

 private:
  bool windowFormat_;
  SegmentSieve sieve_;
  std::map<std::pair<Text, Text>, std::uint32_t> places_;
  size_t leftOut_ = 0;
  std::string firstLeftOut_;
};

// Gathers the members of --segments: they belong to the city named; with
// every city, to the city of the province the offline data places them in.
// An exit code when the file could not be read whole.
std::optional<int> gatherFromFile(const GenerateOptions& o, const Selection& s, KeptMembers& kept,
                                  CommandIo& io) {
  PackedSegments read;
  try {
    read = readSegmentListFile(o.segmentsFile, io.in, io.env.interrupt);
  } catch (const InputInterrupted& stopped) {
    io.err << "haoduan: 已中断：号码段文件没有读完，没有写出任何文件\n";
    return stopped.exitCode;
  } catch (const std::runtime_error& e) {
    io.err << "haoduan: " << e.what() << '\n';
    return kExitFailure;
  }
  const OfflineLocationIndex& index = offlineLocationIndex();
  const Text province = utf8ToGbk(s.province);
  const Text named = s.city ? utf8ToGbk(s.cities[*s.city].name) : Text();
  for (size_t i = 0; i < read.size(); ++i) {
    const std::string_view m = read[i];
    Text city = named;
    if (!s.city && isMobileSegment(m)) {
      const int l = index.locationOf(static_cast<std::uint32_t>(std::stoul(std::string(m))));
      const OfflineLocation& where = index.locations()[static_cast<size_t>(l)];
      if (where.province == province) city = where.city;
    }
    kept.take(m, kept.place(province, city));
  }
  return std::nullopt;
}

// The exit code once everything is written, after a harvest that may have
// been cut short; or, when nothing can be written, the exit code now.
std::optional<int> settleGathered(const HarvestOutcome& h, const KeptMembers& kept,
                                  int* exitWhenDone, CommandIo& io) {
  *exitWhenDone = h.incomplete ? kExitFailure : kExitOk;
  if (h.interrupted) {
    io.err << "haoduan: 已中断获取：只写出中断前获取的 " << kept.kept
           << " 个号码段（再按一次 Ctrl+C 停止写出）\n";
    *exitWhenDone = io.env.interrupt->exitCode();
    // The stop asked for the harvest; the writing of what was found goes on,
    // and the next press stops it at a whole block, not the process.
    io.env.interrupt->stopWriting = false;
    io.env.interrupt->presses = 0;
  }
  // An empty file would look like a result.
  if (kept.kept == 0) {
    io.err << "haoduan: 没有号码段，没有写出文件\n";
    return h.interrupted ? *exitWhenDone : kExitFailure;
  }
  if (!kept.notSegment.empty()) {
    io.err << "haoduan: “" << shortenedForMessage(kept.notSegment) << "”不是 7 位数字的号码段："
           << "--mask、--exclude、--sample、--split 和 csv、vcf 格式只用于 7 位号码段\n";
    return kExitFailure;
  }
  return std::nullopt;
}

class GenerateCommand final : public JobCommand {
 public:
  GenerateCommand() : JobCommand(o_) {}
  void declare(CLI::App& program) override;
  int run(CommandIo& io) override;
  // Number files go out as they are.
  bool dataOnStdout() const override { return true; }
  // --name may be empty: the contacts are then just numbered.
  bool refusesEmptyValue(const CLI::Option& option) const override { return &option != name_; }

 private:
  // Reads and checks generate's own options into o_, and then into what the
  // engines take; each throws UsageError naming the option.
  void checkOptions();
  ListChoices readListChoices() const;

  GenerateOptions o_;
  std::string typedSample_, typedSeed_, typedSplit_;
  CLI::Option* name_ = nullptr;
};

void GenerateCommand::checkOptions() {
  GenerateOptions& o = o_;
  if (!o.segmentsFile.empty() && (o.source != Source::automatic || !o.site.empty())) {
    throw UsageError("--segments 给出了号码段，不能再用 --source 或 --site");
  }
  if (!o.output.empty() && !o.folder.empty()) {
    throw UsageError("--output 与 --folder 只能用一个");
  }
  if (!typedSample_.empty()) o.sample = readCount(typedSample_, "--sample", 1);
  if (!typedSeed_.empty()) {
    if (o.sample == 0) throw UsageError("--seed 只用于 --sample");
    o.seed = readCount(typedSeed_, "--seed", 0);
  }
  if (!typedSplit_.empty()) {
    const std::uint64_t n = readCount(typedSplit_, "--split", 1);
    if (n > kMaxSplit) {
      throw UsageError("--split 要 1 到 " + std::to_string(kMaxSplit) +
                       " 之间的整数（每个文件的号码数），不是“" + typedSplit_ + "”");
    }
    o.split = static_cast<std::int64_t>(n);
    if (o.output == "-") throw UsageError("--split 写出多个文件，不能与 --output - 同用");
  }
}

ListChoices GenerateCommand::readListChoices() const {
  const GenerateOptions& o = o_;
  ListChoices c;
  c.filter = readSegmentFilter();
  // A value that cannot be used names its option before the engine's reason.
  const auto check = [](const char* option, const Status& status, const std::string& after = {}) {
    if (!status.ok()) refuseValue(option, status, after);
  };
  if (!o.mask.empty()) check("--mask", NumberMask::parse(utf8ToGbk(o.mask), &c.mask));
  check("--format", parseListFormat(o.format, &c.format),
        "，不是“" + shortenedForMessage(o.format) + "”");
  if (o.nameGiven && c.format != ListFormat::vcf) {
    throw UsageError("--name 只用于 --format vcf（联系人名称）");
  }
  c.contactName = o.nameGiven ? utf8ToGbk(o.name) : gbk("号码");
  // A character GBK cannot hold (an emoji) would become "?" on every card.
  if (o.nameGiven && gbkToUtf8(c.contactName) != o.name) {
    throw UsageError("--name “" + shortenedForMessage(o.name) +
                     "”中有无法用 GBK 表示的字符（如表情符号）：请去掉或换成汉字、字母");
  }
  c.exclude = !o.excludeFile.empty();
  if (o.excludeFile == "-" && o.segmentsFile == "-") {
    throw UsageError("--segments 和 --exclude 不能都读标准输入");
  }
  return c;
}

int GenerateCommand::run(CommandIo& io) {
  readJobOptions();
  o_.nameGiven = name_->count() > 0;
  checkOptions();
  if (!useDataOption(o_.dataFile, io)) return kExitFailure;
  const GenerateOptions& o = o_;
  Selection s = resolveSelection(o.province, o.city);
  const ListChoices c = readListChoices();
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

  const bool windowFormat = inWindowFormat(o, c);
  KeptMembers kept(c, windowFormat, c.exclude ? &exclusions : nullptr);
  HarvestOutcome h;
  if (!o.segmentsFile.empty()) {
    if (const std::optional<int> stopped = gatherFromFile(o, s, kept, io)) return *stopped;
  } else {
    h = runCliHarvest(s, o.source, harvestOptionsOf(o, io), io.progress, io.err, o.quiet,
                      [&](CitySegments&& city) {
                        const std::uint32_t place = kept.place(city.city.province, city.city.name);
                        for (const Text& m : city.segments) kept.take(m, place);
                      });
  }
  kept.report(c, o.quiet, io.err);
  int exitWhenDone = kExitOk;
  if (const std::optional<int> done = settleGathered(h, kept, &exitWhenDone, io)) return *done;

  const std::string label = "生成 " + s.province + "_" + s.cityPart();
  if (windowFormat) return writeWindowFormat(kept.members, target, label, exitWhenDone, o, io);
  return writeListFiles(kept.plan, c, target, label, exitWhenDone, o, io);
}

void GenerateCommand::declare(CLI::App& program) {
  app = addCommand(program, "generate", "写出号码文件：每个号码段 10000 个号码");
  declareJobOptions();
  app->add_option("--segments", o_.segmentsFile, "从文件读号码段（- 为标准输入），不联网")
      ->type_name("FILE|-");
  app->add_option("--folder", o_.folder, "输出文件夹（默认当前文件夹）")->type_name("DIR");
  app->add_option("-o,--output", o_.output, "写到这个文件（- 为标准输出）")->type_name("FILE|-");
  app->add_option("--mask", o_.mask, "只写出与 11 位模板相符的号码（? 或 * 为任一数字）")
      ->type_name("PATTERN");
  app->add_option("--exclude", o_.excludeFile, "不写出这个文件里的号码（- 为标准输入）")
      ->type_name("FILE|-");
  app->add_option("--sample", typedSample_, "从可写的号码中随机抽 N 个，按大小排列")
      ->type_name("N");
  app->add_option("--seed", typedSeed_, "抽样的种子：同一种子抽出同样的号码")->type_name("S");
  app->add_option("--format", o_.format, "文件格式：txt（默认）、csv 或 vcf")->type_name("FORMAT");
  name_ =
      app->add_option("--name", o_.name, "vcf 联系人名称的前缀（默认 号码）")->type_name("PREFIX");
  app->add_option("--split", typedSplit_,
                  "每个文件最多 N 个号码（N 为 1 到 1000000000）：名称_0001、名称_0002……")
      ->type_name("N");
  app->footer(
      std::string(kSourceFooter) + kFilterFooter +
      "\n"
      "号码段文件：号码段以空白（空格、制表符、换行、全角空格）分隔，每行一个即可；\n"
      "全角数字（１３８０５７１）与半角相同。\n"
      "每个号码段按原样放在尾号 0000 到 9999 前面，每行一个号码，CR LF 换行。\n"
      "排除文件：每行一个号码，可写 +86、86、空格和横线；7 到 10 位时去掉以它开头的\n"
      "所有号码。有一行不是号码就不写出任何号码。\n"
      "\n"
      "格式：txt 与窗口写出的相同；csv 为 UTF-8（带 BOM，表格软件认得），表头\n"
      "号码,省份,城市,运营商，以 = + - @ 开头的格子前加一个 '（防止表格软件当作公式）；\n"
      "vcf 为每个号码一张 vCard 3.0 名片。都用 CR LF 换行。表格软件一张表最多 1048576\n"
      "行，多出的不显示：号码多时加 --split 1048575（一个城市常有几千万个号码）。\n"
      "\n"
      "文件名：文件夹/省份_城市.txt（或 .csv、.vcf），全部城市时为 省份_全部.txt。\n"
      "文件夹不存在时先建好。txt 文件已存在时新号码追加在原有内容之后（与窗口的“生成”\n"
      "相同），--output 也一样；csv、vcf 和分割的文件总是新建，已存在时不写出。\n"
      "\n" +
      examples({{kFolderExample.command, kFolderExample.note},
                {"haoduan generate 浙江省 杭州 -o 杭州.txt", "自己起文件名"},
                {kStdoutExample.command, kStdoutExample.note},
                {"haoduan generate 浙江省 杭州 --segments 号码段.txt", "号码段取自文件，不联网"},
                {"haoduan generate 浙江省 杭州 --source offline -q", "离线号码段，不显示进度"},
                {"haoduan generate 浙江省 杭州 --site http://127.0.0.1:8080/", "换一个号码段网站"},
                {"haoduan generate 浙江省 杭州 --timeout 20", "每个页面最多等 20 秒"},
                {"haoduan generate 浙江省 杭州 --source merge", "网站加离线的号码段"},
                {"haoduan generate 浙江省 杭州 --carrier 移动", "只要中国移动的号码"},
                {"haoduan generate 浙江省 杭州 --prefix 139,188", "只要 139 和 188 开头的"},
                {"haoduan generate 浙江省 --unique", "重复的号码段只写一次"},
                {"haoduan generate 浙江省 杭州 --mask 139????8888", "只要尾号 8888 的 139 号码"},
                {"haoduan generate 浙江省 杭州 --exclude 不要联系.txt", "不写出名单上的号码"},
                {"haoduan generate 浙江省 杭州 --sample 1000 --seed 7", "随机 1000 个，可重现"},
                {"haoduan generate 浙江省 杭州 --format csv", "写成 浙江省_杭州.csv"},
                {"haoduan generate 浙江省 杭州 --format vcf --name 客户", "名片：客户1、客户2……"},
                {"haoduan generate 浙江省 杭州 --split 50000", "浙江省_杭州_0001.txt 等"}}) +
      "\n"
      "退出码：0 成功；1 写出失败（说明哪个文件、原因、完整写出了多少，已写出的完整\n"
      "号码保留），或号码段取自网站而有页面无响应（照常写出已获取的号码段），或排除\n"
      "文件有误，或可抽的号码不够；2 用法错误。");
}

}  // namespace

std::unique_ptr<Command> generateCommand() {
  return std::make_unique<GenerateCommand>();
}

}  // namespace haoduan::cli
