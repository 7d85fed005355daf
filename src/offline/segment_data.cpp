#include "offline/segment_data.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "offline/offline_table.h"
#include "offline/segment_store.h"
#include "offline/stored_file.h"
#include "text/utf8_text.h"

namespace haoduan {
namespace {

namespace fs = std::filesystem;

// The store (segment_data.h): "segments.current" names the generation in
// use; each generation's data and image are "segments-<n>.dat" and
// "segments-<n>.idx", never changed once written (an image found damaged is
// replaced whole by a good one).
constexpr const char* kCurrentName = "segments.current";
constexpr std::string_view kGenerationPrefix = "segments-";
constexpr const char* kLockName = "segments.lock";
// The layout of earlier versions: one data file renamed over in place, its
// image, and the note that the user took older data. Read while no
// segments.current exists, and turned into a generation at the first start
// that can.
constexpr const char* kLegacyDataName = "segments.dat";
constexpr const char* kLegacyImageName = "segments.idx";
constexpr const char* kLegacyOlderName = "segments.older";
// Temporary files are "segments.dat.<unique>.part"; "segments.dat.part" is
// the one fixed name older versions used.
constexpr std::string_view kTemporaryPrefix = "segments.dat.";
constexpr std::string_view kTemporarySuffix = ".part";
// A segment file is a few MB; anything far larger is not one.
constexpr std::uintmax_t kLargestFile = std::uintmax_t{64} << 20;
constexpr std::string_view kCurrentFirstLine = "haoduan segment store 1";

fs::path pathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path dataFolder() {
  return stored_file::userDataFolder();
}

std::string dataName(std::uint64_t generation) {
  return std::string(kGenerationPrefix) + std::to_string(generation) + ".dat";
}

std::string imageName(std::uint64_t generation) {
  return std::string(kGenerationPrefix) + std::to_string(generation) + ".idx";
}

// The generation a file name of the store belongs to; 0 for other names.
std::uint64_t generationOfName(std::string_view name) {
  if (!name.starts_with(kGenerationPrefix)) return 0;
  name.remove_prefix(kGenerationPrefix.size());
  if (!(name.ends_with(".dat") || name.ends_with(".idx"))) return 0;
  name.remove_suffix(4);
  if (name.empty() || name.size() > 18) return 0;
  std::uint64_t g = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return 0;
    g = g * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return g;
}

std::function<void()>& storedReadHook() {
  static std::function<void()> hook;
  return hook;
}

// A data file read whole, or why not, the reason naming the file. The file
// is opened once and sized as opened: a file renamed over it meanwhile is
// not read in part.
Status readDataFile(const fs::path& path, std::string* bytes,
                    const std::function<void()>& afterOpen = {}) {
  std::uintmax_t size = 0;
  const Status read = stored_file::readWhole(path, kLargestFile, bytes, &size, afterOpen);
  if (read.ok()) return read;
  const std::string name = shortenedForMessage(utf8Of(path), 200);
  switch (read.kind()) {
    case Status::Kind::notFound:
      return read.rephrased("无法读取文件“" + name + "”：" + read.reason());
    case Status::Kind::invalidArgument:
      if (size > kLargestFile) {
        return read.rephrased("文件“" + name + "”有 " + std::to_string(size) +
                              " 字节，太大，不是号段数据");
      }
      return read.rephrased("无法读取文件“" + name + "”：" + read.reason());
    default:
      return read.rephrased("无法读取文件“" + name + "”");
  }
}

int monthNumber(int year, int month) {
  return year * 12 + month;
}

std::string monthLabel(int year, int month) {
  return std::to_string(year) + " 年 " + std::to_string(month) + " 月的号段数据";
}

const int kBuiltInMonth = monthNumber(offline_table::kDataYear, offline_table::kDataMonth);

// What segments.current says: the generation in use (0: none, the built-in
// data), and what switches with it.
struct StoreRecord {
  std::uint64_t generation = 0;
  // Data older than the built-in data that the user confirmed: its month and
  // that of the built-in data it was taken over. A program whose built-in
  // data is newer again uses its own.
  int olderMonth = 0;
  int olderOver = 0;
  SegmentDataSource source;
};

// A value on one line of segments.current: no line breaks or other control
// characters.
std::string oneLine(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, 2000)) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  }
  return out;
}

std::string currentText(const StoreRecord& r) {
  std::string text = std::string(kCurrentFirstLine) + "\n";
  text += "generation " + std::to_string(r.generation) + "\n";
  if (r.olderMonth != 0) {
    text += "older " + std::to_string(r.olderMonth) + " " + std::to_string(r.olderOver) + "\n";
  }
  if (r.generation != 0) {
    text += std::string("source ") + (r.source.fetched ? "web" : "file") + "\n";
    if (!r.source.url.empty()) text += "url " + oneLine(r.source.url) + "\n";
    if (!r.source.etag.empty()) text += "etag " + oneLine(r.source.etag) + "\n";
    if (!r.source.lastModified.empty()) {
      text += "last-modified " + oneLine(r.source.lastModified) + "\n";
    }
    if (r.source.time != 0) text += "time " + std::to_string(r.source.time) + "\n";
  }
  char check[16];
  std::snprintf(check, sizeof check, "%08x", static_cast<unsigned>(crc32Of(text)));
  return text + "check " + check + "\n";
}

bool parseNumber(std::string_view text, std::int64_t* value) {
  if (text.empty() || text.size() > 18) return false;
  std::int64_t v = 0;
  bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = negative ? -v : v;
  return true;
}

// Reads segments.current: notFound when there is none; corruption when it
// does not hold together (a check that fails, a line not understood).
Status readCurrent(const fs::path& folder, StoreRecord* record) {
  std::string text;
  std::uintmax_t size = 0;
  const Status read = stored_file::readWhole(folder / kCurrentName, 64 * 1024, &text, &size);
  if (read.kind() == Status::Kind::notFound) return read;
  const Status damaged =
      Status::corruption("记录在用数据的文件“" + utf8Of(folder / kCurrentName) + "”已损坏");
  if (!read.ok()) return damaged;
  const std::size_t checkAt = text.rfind("check ");
  if (checkAt == std::string::npos || (checkAt != 0 && text[checkAt - 1] != '\n')) return damaged;
  char check[16];
  std::snprintf(check, sizeof check, "%08x",
                static_cast<unsigned>(crc32Of(std::string_view(text).substr(0, checkAt))));
  if (text.substr(checkAt) != std::string("check ") + check + "\n") return damaged;
  StoreRecord r;
  std::string_view rest = std::string_view(text).substr(0, checkAt);
  bool first = true, hasGeneration = false;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return damaged;
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    if (first) {
      if (line != kCurrentFirstLine) return damaged;
      first = false;
      continue;
    }
    const std::size_t space = line.find(' ');
    const std::string_view key = line.substr(0, space);
    const std::string_view value =
        space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    std::int64_t n = 0;
    if (key == "generation") {
      if (!parseNumber(value, &n) || n < 0) return damaged;
      r.generation = static_cast<std::uint64_t>(n);
      hasGeneration = true;
    } else if (key == "older") {
      const std::size_t gap = value.find(' ');
      std::int64_t over = 0;
      if (gap == std::string_view::npos || !parseNumber(value.substr(0, gap), &n) ||
          !parseNumber(value.substr(gap + 1), &over)) {
        return damaged;
      }
      r.olderMonth = static_cast<int>(n);
      r.olderOver = static_cast<int>(over);
    } else if (key == "source") {
      r.source.fetched = value == "web";
    } else if (key == "url") {
      r.source.url = value;
    } else if (key == "etag") {
      r.source.etag = value;
    } else if (key == "last-modified") {
      r.source.lastModified = value;
    } else if (key == "time") {
      if (!parseNumber(value, &n)) return damaged;
      r.source.time = n;
    }
    // Other keys are a later version's: passed over.
  }
  if (!hasGeneration) return damaged;
  *record = std::move(r);
  return Status();
}

// The legacy note of older data, as earlier versions wrote it.
std::string legacyOlderText(int dataMonth) {
  return "older " + std::to_string(dataMonth) + " over " + std::to_string(kBuiltInMonth) + "\n";
}

bool legacyOlderAccepted(const fs::path& folder, int dataMonth) {
  std::string text;
  std::uintmax_t size = 0;
  return stored_file::readWhole(folder / kLegacyOlderName, 64, &text, &size).ok() &&
         text == legacyOlderText(dataMonth);
}

struct State {
  std::mutex mutex;
  std::atomic<const SegmentDataSet*> current{nullptr};
  // Every set ever used: callers may hold references into them.
  std::vector<std::unique_ptr<const SegmentDataSet>> kept;
  std::unique_ptr<const SegmentDataSet> builtIn;
  std::string storedIgnored;  // why the stored file is not in use
  std::string notice;         // told once (takeSegmentDataNotice)
};

State& state() {
  static State s;
  return s;
}

const SegmentDataSet& builtInSet(State& s) {
  if (!s.builtIn) {
    s.builtIn = std::make_unique<const SegmentDataSet>(builtInSegmentImage(), nullptr, false, "");
  }
  return *s.builtIn;
}

// A set over the image of a table made here (an import, a file without a
// good image), which the set keeps.
std::unique_ptr<SegmentDataSet> setOfTable(const SegmentTable& table, bool fromUser,
                                           std::string path) {
  auto bytes = std::make_shared<const std::string>(buildSegmentImage(table));
  SegmentImage image;
  image.useTrusted(*bytes);
  return std::make_unique<SegmentDataSet>(image, bytes, fromUser, std::move(path));
}

using stored_file::FileStamp;
using stored_file::stampOf;

// Why stored data of this month is not used over the built-in data; empty
// when it is used. older: the user took data of that month over the
// built-in data of that month.
std::string olderThanBuiltIn(int year, int month, int olderMonth, int olderOver) {
  const int m = monthNumber(year, month);
  if (m >= kBuiltInMonth || (olderMonth == m && olderOver == kBuiltInMonth)) {
    return std::string();
  }
  return "它是 " + monthLabel(year, month) + "，比内置的 " +
         monthLabel(offline_table::kDataYear, offline_table::kDataMonth) + "旧";
}

// The image at imagePath where it is whole, of this build, and made from the
// data file as it is now (stamp); else null, with *problem saying why when
// the image was there but damaged (not when it is only another build's or
// another file's).
std::unique_ptr<SegmentDataSet> mappedSet(const fs::path& imagePath, const fs::path& dataPath,
                                          const FileStamp& stamp,
                                          const std::function<void()>& afterOpen,
                                          std::string* problem) {
  if (!stamp.ok) return nullptr;
  auto mapped = std::make_shared<stored_file::MappedFile>();
  if (!mapped->open(imagePath, kLargestFile * 2, afterOpen).ok()) return nullptr;
  SegmentImage image;
  if (const Status opened = image.open(mapped->bytes(), builtInSegmentImage().fingerprint());
      !opened.ok()) {
    if (opened.reason().find("别的版本") == std::string::npos) *problem = opened.reason();
    return nullptr;
  }
  if (image.header().sourceSize != stamp.size || image.header().sourceTime != stamp.mark) {
    return nullptr;
  }
  return std::make_unique<SegmentDataSet>(image, std::move(mapped), true, utf8Of(dataPath));
}

// Writes the image of a set made from a data file, named after that file's
// stamp, for later processes to map (temporary file and rename). A failure
// loses nothing: they decode the data file instead.
bool storeImage(const fs::path& imagePath, const SegmentDataSet& set, const FileStamp& stamp) {
  if (!stamp.ok) return false;
  std::string image = *std::static_pointer_cast<const std::string>(set.storage);
  setSegmentImageSource(&image, stamp.size, stamp.mark);
  stored_file::NewFile imageFile;
  return imageFile.create(imagePath.parent_path(), std::string(kTemporaryPrefix)).ok() &&
         imageFile.write(image).ok() && imageFile.replace(imagePath).ok();
}

Status commitGeneration(const fs::path& folder, const SegmentTable& table,
                        const SegmentDataSet& next, StoreRecord record, const std::string& refusal,
                        const std::string& fileName, const DataImportOptions& options,
                        std::string* storedPath);

// The set of the earlier versions' layout, while no segments.current exists.
// Used where it reads and may be used; then, under the writers' lock, made
// the first generation, so that later starts map its image.
const SegmentDataSet* chooseLegacy(State& s, const fs::path& folder,
                                   const std::function<void()>& hook) {
  const fs::path stored = folder / kLegacyDataName;
  std::string bytes;
  SegmentTable table;
  if (const Status read = readDataFile(stored, &bytes, hook); !read.ok()) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(stored, ec))) s.storedIgnored = read.reason();
    return &builtInSet(s);
  }
  if (const Status decoded = readPhoneDat(bytes, &table); !decoded.ok()) {
    s.storedIgnored = "它读不出来（" + decoded.reason() + "）";
    return &builtInSet(s);
  }
  const int month = monthNumber(table.year, table.month);
  const bool older = month < kBuiltInMonth && legacyOlderAccepted(folder, month);
  s.storedIgnored = olderThanBuiltIn(table.year, table.month, older ? month : 0, kBuiltInMonth);
  if (!s.storedIgnored.empty()) return &builtInSet(s);
  std::unique_ptr<SegmentDataSet> set = setOfTable(table, true, utf8Of(stored));
  stored_file::FolderLock lock;
  if (lock.take(folder / kLockName) == stored_file::FolderLock::Outcome::taken) {
    StoreRecord record;
    const bool noCurrent = readCurrent(folder, &record).kind() == Status::Kind::notFound;
    if (older) {
      record.olderMonth = month;
      record.olderOver = kBuiltInMonth;
    }
    std::string storedPath;
    if (noCurrent &&
        commitGeneration(folder, table, *set, record, "", "", DataImportOptions{}, &storedPath)
            .ok()) {
      set->path = storedPath;
    }
  }
  s.kept.push_back(std::move(set));
  return s.kept.back().get();
}

// The set to use: the stored generation where it reads and is at least as
// new as the built-in data. Stored data that no longer reads is left for the
// user to import again or reset (s.storedIgnored says why); the built-in
// data serves meanwhile.
const SegmentDataSet* choose(State& s) {
  s.storedIgnored.clear();
  const fs::path folder = dataFolder();
  if (folder.empty()) return &builtInSet(s);
  // The hook runs at the first opening only.
  bool hookRan = false;
  const std::function<void()> hook = [&] {
    if (!hookRan && storedReadHook()) storedReadHook()();
    hookRan = true;
  };
  // A writer may switch generations and remove the old files between the
  // reading of segments.current and the opening of the files it names: then
  // segments.current is read again.
  for (int attempt = 0; attempt < 4; ++attempt) {
    StoreRecord record;
    const Status current = readCurrent(folder, &record);
    if (current.kind() == Status::Kind::notFound) return chooseLegacy(s, folder, hook);
    if (!current.ok()) {
      s.storedIgnored = current.reason();
      return &builtInSet(s);
    }
    if (record.generation == 0) return &builtInSet(s);
    hook();
    const fs::path data = folder / dataName(record.generation);
    const fs::path imagePath = folder / imageName(record.generation);
    // Stamped before the image is opened: a writer replacing the image
    // meanwhile leaves one that matches or none, never a mix.
    const FileStamp stamp = stampOf(data);
    std::string imageProblem;
    std::unique_ptr<SegmentDataSet> set = mappedSet(imagePath, data, stamp, {}, &imageProblem);
    if (!set) {
      std::string bytes;
      SegmentTable table;
      if (const Status read = readDataFile(data, &bytes); !read.ok()) {
        if (read.kind() == Status::Kind::notFound) continue;
        s.storedIgnored = read.reason();
        return &builtInSet(s);
      }
      if (const Status decoded = readPhoneDat(bytes, &table); !decoded.ok()) {
        s.storedIgnored = "它读不出来（" + decoded.reason() + "）";
        return &builtInSet(s);
      }
      set = setOfTable(table, true, utf8Of(data));
      // The image was missing, damaged or stale (the data file was changed,
      // or a build of other tables made it): made again for the next start,
      // under the writers' lock and only while this generation is in use and
      // its file is the one read.
      stored_file::FolderLock lock;
      StoreRecord now;
      if (lock.take(folder / kLockName) == stored_file::FolderLock::Outcome::taken &&
          readCurrent(folder, &now).ok() && now.generation == record.generation) {
        const FileStamp after = stampOf(data);
        if (after.ok && after.size == stamp.size && after.mark == stamp.mark &&
            storeImage(imagePath, *set, stamp) && !imageProblem.empty()) {
          s.notice = "号段数据的索引文件“" + utf8Of(imagePath) + "”" + imageProblem +
                     "，已从数据文件重新生成";
        }
      }
    }
    set->source = record.source;
    s.storedIgnored = olderThanBuiltIn(set->year, set->month, record.olderMonth, record.olderOver);
    if (!s.storedIgnored.empty()) return &builtInSet(s);
    s.kept.push_back(std::move(set));
    return s.kept.back().get();
  }
  s.storedIgnored = "在用的数据文件一再被换掉，请稍后再试";
  return &builtInSet(s);
}

SegmentDataInfo infoOf(const SegmentDataSet& set, const std::string& storedIgnored) {
  return {set.year,
          set.month,
          set.segmentCount,
          set.citiesCovered,
          set.imported,
          set.path,
          set.imported ? std::string() : storedIgnored,
          set.imported ? set.source : SegmentDataSource{}};
}

}  // namespace

const SegmentImage& builtInSegmentImage() {
  static const SegmentImage image = [] {
    SegmentImage i;
    i.useTrusted(std::string_view(offline_table::kImage, offline_table::kImageSize));
    return i;
  }();
  return image;
}

SegmentTable builtInSegmentTable() {
  return builtInSegmentImage().table();
}

const SegmentDataSet& currentSegmentDataSet() {
  State& s = state();
  if (const SegmentDataSet* set = s.current.load(std::memory_order_acquire)) return *set;
  std::lock_guard lock(s.mutex);
  if (s.current.load(std::memory_order_relaxed) == nullptr) {
    s.current.store(choose(s), std::memory_order_release);
  }
  return *s.current.load(std::memory_order_relaxed);
}

void reloadSegmentData() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.current.store(choose(s), std::memory_order_release);
}

std::string segmentDataFolder() {
  return utf8Of(dataFolder());
}

std::string segmentStoreCurrentFile() {
  const fs::path folder = dataFolder();
  return folder.empty() ? std::string() : utf8Of(folder / kCurrentName);
}

std::string importedSegmentFile() {
  const fs::path folder = dataFolder();
  StoreRecord record;
  if (folder.empty() || !readCurrent(folder, &record).ok() || record.generation == 0) {
    return std::string();
  }
  return utf8Of(folder / dataName(record.generation));
}

std::string importedSegmentImageFile() {
  const fs::path folder = dataFolder();
  StoreRecord record;
  if (folder.empty() || !readCurrent(folder, &record).ok() || record.generation == 0) {
    return std::string();
  }
  return utf8Of(folder / imageName(record.generation));
}

std::string takeSegmentDataNotice() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return std::exchange(s.notice, std::string());
}

SegmentDataInfo segmentDataInfo() {
  const SegmentDataSet& set = currentSegmentDataSet();
  State& s = state();
  std::lock_guard lock(s.mutex);
  return infoOf(set, s.storedIgnored);
}

std::string segmentDataLabel() {
  const SegmentDataSet& set = currentSegmentDataSet();
  return monthLabel(set.year, set.month);
}

void setStoredReadHook(std::function<void()> hook) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  storedReadHook() = std::move(hook);
}

namespace {

bool cancelled(const DataImportOptions& options) {
  return options.cancel != nullptr && options.cancel->load();
}

void step(const DataImportOptions& options, const char* name) {
  if (options.atStep) options.atStep(name);
}

// Removes what killed writers left behind, under the writer's lock: this
// folder's temporary names, and the files of generations segments.current
// does not name (all of them while there is none). Nothing when
// segments.current does not read: its files may be all the user has.
void clearLeftovers(const fs::path& folder) {
  StoreRecord record;
  const Status current = readCurrent(folder, &record);
  const bool generationsKnown = current.ok() || current.kind() == Status::Kind::notFound;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = utf8Of(it->path().filename());
    const bool temporary = name == "segments.dat.part" ||
                           (name.size() > kTemporaryPrefix.size() + kTemporarySuffix.size() &&
                            name.starts_with(kTemporaryPrefix) && name.ends_with(kTemporarySuffix));
    const std::uint64_t g = generationOfName(name);
    if (temporary || (generationsKnown && g != 0 && g != record.generation)) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);  // a link goes, not what it points at
    }
  }
}

// The next generation's number: above the one in use and any file found.
std::uint64_t nextGeneration(const fs::path& folder) {
  StoreRecord record;
  std::uint64_t g = readCurrent(folder, &record).ok() ? record.generation : 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    g = std::max(g, generationOfName(utf8Of(it->path().filename())));
  }
  return g + 1;
}

// After a switch: the files of every other generation, and the earlier
// versions' files, go.
void removeOldSets(const fs::path& folder, std::uint64_t keep) {
  std::error_code ec;
  std::vector<fs::path> old;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::uint64_t g = generationOfName(utf8Of(it->path().filename()));
    if (g != 0 && g != keep) old.push_back(it->path());
  }
  for (const char* legacy : {kLegacyDataName, kLegacyImageName, kLegacyOlderName}) {
    old.push_back(folder / legacy);
  }
  for (const fs::path& p : old) {
    std::error_code ignored;
    fs::remove(p, ignored);
  }
  stored_file::flushFolder(folder);
}

// Makes segments.current say `record`, in one rename.
Status switchCurrent(const fs::path& folder, const StoreRecord& record,
                     const DataImportOptions& options) {
  stored_file::NewFile file;
  Status made = file.create(folder, std::string(kTemporaryPrefix));
  if (made.ok()) made = file.write(currentText(record));
  if (!made.ok()) return made;
  step(options, "current written");
  if (Status renamed = file.replace(folder / kCurrentName); !renamed.ok()) return renamed;
  step(options, "current renamed");
  return Status();
}

// Why data cannot be used at all: most of its segments in places the
// directory does not know, or no directory city covered. Empty when it can.
std::string placesProblem(const SegmentDataSet& next) {
  if (next.unplacedSegments * 2 <= next.segmentCount && next.citiesCovered != 0) {
    return std::string();
  }
  const std::vector<std::string> unplaced = next.image.unplacedNames();
  std::string names;
  for (std::size_t i = 0; i < unplaced.size() && i < 5; ++i) {
    names += (i == 0 ? "" : "、") + shortenedForMessage(unplaced[i], 20);
  }
  if (unplaced.size() > 5) names += " 等 " + std::to_string(unplaced.size()) + " 处";
  return std::to_string(next.unplacedSegments) + " 个号段（共 " +
         std::to_string(next.segmentCount) + " 个）的地区对不上省份和城市列表" +
         (names.empty() ? std::string() : "，认不出的有：" + names) +
         "；省份应写作 浙江 或 浙江省，城市写作 杭州";
}

// What the user is asked before the new data replaces the data in use;
// empty when nothing needs asking.
std::string confirmationNeeded(const SegmentDataSet& next, const SegmentDataSet& current) {
  std::vector<std::string> reasons;
  const int month = monthNumber(next.year, next.month);
  const int inUse = monthNumber(current.year, current.month);
  if (month < inUse) {
    reasons.push_back("它比在用的 " + monthLabel(current.year, current.month) + "旧");
  }
  if (month < kBuiltInMonth && current.imported) {
    reasons.push_back("它也比内置的 " +
                      monthLabel(offline_table::kDataYear, offline_table::kDataMonth) + "旧");
  }
  // A month after this one is no real data's; taken, it would win over
  // every newer file and built-in data for years.
  if (month > stored_file::utcMonthNumber() + 1) reasons.push_back("它的月份在今天之后");
  // Far fewer cities: more than a tenth of those the data in use covers.
  if (next.citiesCovered * 10 < current.citiesCovered * 9) {
    reasons.push_back("它只有 " + std::to_string(next.citiesCovered) + " 个城市有号段，在用的有 " +
                      std::to_string(current.citiesCovered) + " 个");
  }
  std::string text;
  for (const std::string& r : reasons) text += (text.empty() ? "" : "；") + r;
  return text;
}

// What an import says when cancel stopped it.
Status stopped(const std::string& refusal) {
  return Status::cancelled(refusal + "：已中断，在用的数据没有改变");
}

// The bytes of a user's data file (or of a download) checked as a set of
// data, or why not: each reason starts `refusal` ("没有导入", "无法使用号段
// 数据") and names `fileName`. A table without a data version (segments
// --long output) counts as of the data it was most likely taken from, the
// data in use; *undated then says so.
Status checkUsersData(std::string bytes, const std::string& fileName, const std::string& refusal,
                      const std::atomic<bool>* cancel, const std::string& setPath,
                      std::unique_ptr<SegmentDataSet>* set, SegmentTable* table, bool* undated) {
  if (cancel != nullptr && cancel->load()) return stopped(refusal);
  if (const Status decoded = readSegmentFile(bytes, table); !decoded.ok()) {
    return decoded.rephrased(refusal + fileName + "：" + decoded.reason());
  }
  bytes.clear();
  bytes.shrink_to_fit();
  *undated = table->year == 0;
  if (*undated) {
    const SegmentDataSet& current = currentSegmentDataSet();
    table->year = current.year;
    table->month = current.month;
  }
  *set = setOfTable(*table, true, setPath);
  if (const std::string problem = placesProblem(**set); !problem.empty()) {
    return Status::invalidArgument(refusal + fileName + "：" + problem);
  }
  return Status();
}

// Makes the folder and takes its writer's lock: one import at a time, for
// the whole import; a second one is told so rather than mixing its files
// with this one's.
Status lockDataFolder(const fs::path& folder, const std::string& refusal,
                      stored_file::FolderLock* lock) {
  if (folder.empty()) {
    return Status::notFound(refusal + "：找不到用户数据文件夹（" +
                            std::string(stored_file::unsetDataFolderReason()) + "）");
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Status::ioError(refusal + "：无法建立文件夹“" + utf8Of(folder) + "”", ec.value());
  switch (lock->take(folder / kLockName)) {
    case stored_file::FolderLock::Outcome::taken:
      break;
    case stored_file::FolderLock::Outcome::busy:
      return Status::ioError(refusal + "：另一个导入或重置正在进行，请等它结束后再试");
    case stored_file::FolderLock::Outcome::failed:
      return Status::ioError(refusal + "：无法锁定文件夹“" + utf8Of(folder) + "”（没有权限？）");
  }
  clearLeftovers(folder);
  return Status();
}

// Stores the table as a new generation and switches to it: the data file
// written under a name of our own, flushed and read back, so that what is
// stored is what was read; its image; then segments.current, in one rename.
// Anything short of that changes nothing (the new generation's files go
// again). *storedPath is the new data file.
Status commitGeneration(const fs::path& folder, const SegmentTable& table,
                        const SegmentDataSet& next, StoreRecord record, const std::string& refusal,
                        const std::string& fileName, const DataImportOptions& options,
                        std::string* storedPath) {
  const std::uint64_t generation = nextGeneration(folder);
  const fs::path dataPath = folder / dataName(generation);
  const fs::path imagePath = folder / imageName(generation);
  // The new generation's files, until segments.current names them.
  struct Unswitched {
    fs::path data, image;
    bool switched = false;
    ~Unswitched() {
      if (switched) return;
      std::error_code ignored;
      fs::remove(image, ignored);
      fs::remove(data, ignored);
    }
  } pending{dataPath, imagePath};
  {
    stored_file::NewFile file;
    if (const Status made = file.create(folder, std::string(kTemporaryPrefix)); !made.ok()) {
      return made.rephrased(refusal + "：无法在“" + utf8Of(folder) + "”建立临时文件（" +
                            made.reason() + "）");
    }
    if (const Status wrote = file.write(writePhoneDat(table)); !wrote.ok()) {
      return wrote.rephrased(refusal + "：无法写入“" + utf8Of(file.path()) + "”（" +
                             wrote.reason() + "）");
    }
    step(options, "data written");
    std::string back;
    SegmentTable reread;
    if (const Status read = file.readBack(&back); !read.ok()) {
      return read.rephrased(refusal + "：无法读回“" + utf8Of(file.path()) + "”（" + read.reason() +
                            "）");
    }
    if (const Status decoded = readPhoneDat(back, &reread); !decoded.ok()) {
      return Status::corruption(refusal + fileName + "：保存后的文件读不回来（" + decoded.reason() +
                                "）");
    }
    if (!(reread == table)) {
      return Status::corruption(refusal + fileName + "：保存后读回的数据与文件里的不同");
    }
    back.clear();
    back.shrink_to_fit();
    if (cancelled(options)) return stopped(refusal);
    if (const Status renamed = file.replace(dataPath); !renamed.ok()) {
      return renamed.rephrased(refusal + "：无法保存“" + utf8Of(dataPath) + "”（" +
                               renamed.reason() + "）");
    }
    step(options, "data renamed");
  }
  // The image for later processes, named after the data file as stored. A
  // failure here loses nothing: they decode the data file instead.
  if (storeImage(imagePath, next, stampOf(dataPath))) step(options, "image renamed");
  if (cancelled(options)) return stopped(refusal);
  if (options.beforeReplace) options.beforeReplace();
  if (cancelled(options)) return stopped(refusal);
  record.generation = generation;
  if (const Status switched = switchCurrent(folder, record, options); !switched.ok()) {
    return switched.rephrased(refusal + "：无法写入“" + utf8Of(folder / kCurrentName) + "”（" +
                              switched.reason() + "）");
  }
  pending.switched = true;
  removeOldSets(folder, generation);
  step(options, "old removed");
  *storedPath = utf8Of(dataPath);
  return Status();
}

// Makes a set the data in use, for every later call.
void swapIn(std::unique_ptr<const SegmentDataSet> set) {
  State& s = state();
  std::lock_guard guard(s.mutex);
  s.kept.push_back(std::move(set));
  s.current.store(s.kept.back().get(), std::memory_order_release);
  s.storedIgnored.clear();
}

// An import of bytes read from a file or fetched: checked, asked about,
// stored as a new generation, swapped in.
DataImportResult importChecked(std::string bytes, const std::string& name,
                               const std::string& refusal, const SegmentDataSource& source,
                               const DataImportOptions& options) {
  auto refused = [](Status why) { return DataImportResult{std::move(why), {}, segmentDataInfo()}; };
  const fs::path folder = dataFolder();
  stored_file::FolderLock lock;
  if (Status locked = lockDataFolder(folder, refusal, &lock); !locked.ok()) {
    return refused(locked);
  }
  const std::string fileName = "“" + shortenedForMessage(name, 200) + "”";
  std::unique_ptr<SegmentDataSet> next;
  SegmentTable table;
  bool undated = false;
  if (Status read = checkUsersData(std::move(bytes), fileName, refusal, options.cancel, "", &next,
                                   &table, &undated);
      !read.ok()) {
    return refused(read);
  }
  if (cancelled(options)) return refused(stopped(refusal));
  if (!options.force) {
    const std::string ask = confirmationNeeded(*next, currentSegmentDataSet());
    if (!ask.empty()) {
      return refused(Status::needsConfirmation(
          "要确认才" + std::string(refusal == "没有更新" ? "更新为" : "导入") + fileName + "（" +
          monthLabel(next->year, next->month) + "，覆盖 " + std::to_string(next->citiesCovered) +
          " 个城市）：" + ask));
    }
  }
  if (cancelled(options)) return refused(stopped(refusal));
  // Older data than the built-in data is used at later starts only with
  // the note that the user chose it, switched in with the data.
  StoreRecord record;
  const int month = monthNumber(next->year, next->month);
  if (month < kBuiltInMonth) {
    record.olderMonth = month;
    record.olderOver = kBuiltInMonth;
  }
  record.source = source;
  std::string storedPath;
  if (Status stored =
          commitGeneration(folder, table, *next, record, refusal, fileName, options, &storedPath);
      !stored.ok()) {
    return refused(stored);
  }
  next->path = storedPath;
  next->source = source;
  swapIn(std::move(next));
  const SegmentDataInfo info = segmentDataInfo();
  return {Status(),
          std::string(refusal == "没有更新" ? "已更新为 " : "已导入 ") +
              monthLabel(info.year, info.month) +
              (undated ? "（文件没有写明数据版本，按在用数据的月份算）" : "") + "：" +
              std::to_string(info.segmentCount) + " 个号段，覆盖 " +
              std::to_string(info.citiesCovered) + " 个城市；保存在“" + info.path + "”",
          info};
}

std::int64_t secondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

DataImportResult importSegmentBytes(std::string bytes, const std::string& name,
                                    const std::string& refusal, const SegmentDataSource& source,
                                    const DataImportOptions& options) {
  return importChecked(std::move(bytes), name, refusal, source, options);
}

DataImportResult importSegmentData(const std::string& pathUtf8) {
  return importSegmentData(pathUtf8, DataImportOptions{});
}

DataImportResult importSegmentData(const std::string& pathUtf8, const DataImportOptions& options) {
  const std::string refusal = "没有导入";
  std::string bytes;
  if (const Status read = readDataFile(pathOf(pathUtf8), &bytes); !read.ok()) {
    return {read.rephrased(refusal + "：" + read.reason()), {}, segmentDataInfo()};
  }
  SegmentDataSource source;
  source.url = pathUtf8;
  source.time = secondsNow();
  return importChecked(std::move(bytes), pathUtf8, refusal, source, options);
}

Status readSegmentDataFile(const std::string& pathUtf8, std::unique_ptr<SegmentDataSet>* set) {
  const std::string refusal = "无法使用号段数据";
  std::string bytes;
  if (const Status read = readDataFile(pathOf(pathUtf8), &bytes); !read.ok()) {
    return read.rephrased(refusal + "：" + read.reason());
  }
  SegmentTable table;
  bool undated = false;
  return checkUsersData(std::move(bytes), "“" + shortenedForMessage(pathUtf8, 200) + "”", refusal,
                        nullptr, pathUtf8, set, &table, &undated);
}

Status useSegmentDataFile(const std::string& pathUtf8) {
  std::unique_ptr<SegmentDataSet> set;
  Status read = readSegmentDataFile(pathUtf8, &set);
  if (read.ok()) swapIn(std::move(set));
  return read;
}

DataImportResult resetSegmentData() {
  const fs::path folder = dataFolder();
  std::error_code ec;
  const auto exists = [&](const char* name) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(folder / name, ignored));
  };
  if (!folder.empty() && (exists(kCurrentName) || exists(kLegacyDataName))) {
    stored_file::FolderLock lock;
    if (lock.take(folder / kLockName) == stored_file::FolderLock::Outcome::busy) {
      return {
          Status::ioError("没有改回：另一个导入正在进行，请等它结束后再试"), {}, segmentDataInfo()};
    }
    // One rename switches to the built-in data; the files go after.
    if (const Status switched = switchCurrent(folder, StoreRecord{}, DataImportOptions{});
        !switched.ok()) {
      return {Status::ioError("无法改写“" + utf8Of(folder / kCurrentName) + "”（" +
                              switched.reason() + "）"),
              {},
              segmentDataInfo()};
    }
    removeOldSets(folder, 0);
    fs::remove(folder / kCurrentName, ec);
    stored_file::flushFolder(folder);
  }
  State& s = state();
  {
    std::lock_guard lock(s.mutex);
    s.current.store(&builtInSet(s), std::memory_order_release);
    s.storedIgnored.clear();
  }
  const SegmentDataInfo info = segmentDataInfo();
  return {Status(), "已改回内置的 " + monthLabel(info.year, info.month), info};
}

std::string exportSegmentData() {
  return writeSegmentTsv(currentSegmentDataSet().image.table());
}

}  // namespace haoduan
