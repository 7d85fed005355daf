#include "offline/segment_data.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>

#include "offline/offline_table.h"
#include "offline/segment_store.h"
#include "offline/stored_file.h"

namespace haoduan {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStoredName = "segments.dat";
// The stored data's image (segment_image.h), made at import: a later
// process maps it instead of decoding the data. It names the data file it
// was made from by size and time; one that does not match is passed over.
constexpr const char* kImageName = "segments.idx";
constexpr const char* kLockName = "segments.lock";
// Data older than the built-in data that the user confirmed: the months of
// the stored data and of the built-in data it was taken over. A program whose
// built-in data is newer again uses its own.
constexpr const char* kOlderAcceptedName = "segments.older";
// Temporary files are "segments.dat.<unique>.part"; "segments.dat.part" is
// the one fixed name older versions used.
constexpr std::string_view kTemporaryPrefix = "segments.dat.";
constexpr std::string_view kTemporarySuffix = ".part";
// A segment file is a few MB; anything far larger is not one.
constexpr std::uintmax_t kLargestFile = std::uintmax_t{64} << 20;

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

std::string olderAcceptedText(int dataMonth) {
  return "older " + std::to_string(dataMonth) + " over " + std::to_string(kBuiltInMonth) + "\n";
}

// Whether the user took this month's data over the built-in data of this
// program.
bool olderAccepted(const fs::path& folder, int dataMonth) {
  std::string text;
  std::uintmax_t size = 0;
  return stored_file::readWhole(folder / kOlderAcceptedName, 64, &text, &size).ok() &&
         text == olderAcceptedText(dataMonth);
}

struct State {
  std::mutex mutex;
  std::atomic<const SegmentDataSet*> current{nullptr};
  // Every set ever used: callers may hold references into them.
  std::vector<std::unique_ptr<const SegmentDataSet>> kept;
  std::unique_ptr<const SegmentDataSet> builtIn;
  std::string storedIgnored;  // why the stored file is not in use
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
std::unique_ptr<const SegmentDataSet> setOfTable(const SegmentTable& table, bool fromUser,
                                                 std::string path) {
  auto bytes = std::make_shared<const std::string>(buildSegmentImage(table));
  SegmentImage image;
  image.useTrusted(*bytes);
  return std::make_unique<const SegmentDataSet>(image, bytes, fromUser, std::move(path));
}

using stored_file::FileStamp;
using stored_file::stampOf;

// Why stored data of this month is not used over the built-in data; empty
// when it is used.
std::string olderThanBuiltIn(const fs::path& folder, int year, int month) {
  if (monthNumber(year, month) >= kBuiltInMonth ||
      olderAccepted(folder, monthNumber(year, month))) {
    return std::string();
  }
  return "它是 " + monthLabel(year, month) + "，比内置的 " +
         monthLabel(offline_table::kDataYear, offline_table::kDataMonth) + "旧";
}

// The stored image where it is whole, of this build, and made from the
// stored data file as it is now (stamp); else null.
std::unique_ptr<const SegmentDataSet> mappedSet(const fs::path& folder, const FileStamp& stamp,
                                                const std::function<void()>& afterOpen) {
  if (!stamp.ok) return nullptr;
  auto mapped = std::make_shared<stored_file::MappedFile>();
  if (!mapped->open(folder / kImageName, kLargestFile * 2, afterOpen).ok()) return nullptr;
  SegmentImage image;
  if (!image.open(mapped->bytes(), builtInSegmentImage().fingerprint()).ok() ||
      image.header().sourceSize != stamp.size || image.header().sourceTime != stamp.mark) {
    return nullptr;
  }
  return std::make_unique<const SegmentDataSet>(image, std::move(mapped), true,
                                                utf8Of(folder / kStoredName));
}

// Writes the image of a set made from the stored data file, named after
// that file's stamp, for later processes to map (temporary file and
// rename). A failure loses nothing: they decode the data file instead.
void storeImage(const fs::path& folder, const SegmentDataSet& set, const FileStamp& stamp) {
  if (!stamp.ok) return;
  std::string image = *std::static_pointer_cast<const std::string>(set.storage);
  setSegmentImageSource(&image, stamp.size, stamp.mark);
  stored_file::NewFile imageFile;
  if (imageFile.create(folder, std::string(kTemporaryPrefix)).ok() && imageFile.write(image).ok()) {
    static_cast<void>(imageFile.replace(folder / kImageName));
  }
}

// The set to use: the stored import where it reads and is at least as new
// as the built-in data. A stored file that no longer reads is left for the
// user to import again or reset (s.storedIgnored says why); the built-in
// data serves meanwhile.
const SegmentDataSet* choose(State& s) {
  s.storedIgnored.clear();
  const fs::path folder = dataFolder();
  if (folder.empty()) return &builtInSet(s);
  const fs::path stored = folder / kStoredName;
  // The hook runs at the first opening only.
  bool hookRan = false;
  const std::function<void()> hook = [&] {
    if (!hookRan && storedReadHook()) storedReadHook()();
    hookRan = true;
  };
  // Sized before the image is opened: an import renaming new files over
  // both meanwhile leaves an image that does not match, never a mix.
  const FileStamp stamp = stampOf(stored);
  if (auto set = mappedSet(folder, stamp, hook)) {
    s.storedIgnored = olderThanBuiltIn(folder, set->year, set->month);
    if (!s.storedIgnored.empty()) return &builtInSet(s);
    s.kept.push_back(std::move(set));
    return s.kept.back().get();
  }
  std::string bytes;
  SegmentTable table;
  if (const Status read = readDataFile(stored, &bytes, hook); !read.ok()) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(stored, ec))) s.storedIgnored = read.reason();
    return &builtInSet(s);
  }
  if (const Status decoded = readPhoneDat(bytes, &table); !decoded.ok()) {
    s.storedIgnored = "它读不出来（" + decoded.reason() + "）";
  } else if (s.storedIgnored = olderThanBuiltIn(folder, table.year, table.month);
             s.storedIgnored.empty()) {
    s.kept.push_back(setOfTable(table, true, utf8Of(stored)));
    // The image was missing or stale (another program replaced the data
    // file, or a build of other tables made it): the next start maps a new
    // one. Written under the writers' lock, and only while the file is still
    // the one read (its stamp from before the reading): a running import or
    // reset is left to write what it writes.
    stored_file::FolderLock lock;
    if (lock.take(folder / kLockName) == stored_file::FolderLock::Outcome::taken) {
      const FileStamp now = stampOf(stored);
      if (now.ok && now.size == stamp.size && now.mark == stamp.mark) {
        storeImage(folder, *s.kept.back(), stamp);
      }
    }
    return s.kept.back().get();
  }
  return &builtInSet(s);
}

SegmentDataInfo infoOf(const SegmentDataSet& set, const std::string& storedIgnored) {
  return {set.year,
          set.month,
          set.segmentCount,
          set.citiesCovered,
          set.imported,
          set.path,
          set.imported ? std::string() : storedIgnored};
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

std::string importedSegmentImageFile() {
  const fs::path folder = dataFolder();
  return folder.empty() ? std::string() : utf8Of(folder / kImageName);
}

std::string importedSegmentFile() {
  const fs::path folder = dataFolder();
  return folder.empty() ? std::string() : utf8Of(folder / kStoredName);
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

// Removes what killed imports left behind: only this folder's temporary
// names, and only under the writer's lock, when no import is writing one.
void clearTemporaryFiles(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = utf8Of(it->path().filename());
    const bool ours = name == "segments.dat.part" ||
                      (name.size() > kTemporaryPrefix.size() + kTemporarySuffix.size() &&
                       name.starts_with(kTemporaryPrefix) && name.ends_with(kTemporarySuffix));
    if (ours) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);  // a link goes, not what it points at
    }
  }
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
Status stopped() {
  return Status::cancelled("没有导入：已中断，在用的数据没有改变");
}

// The user's data file read and checked as a set of data, or why not: each
// reason starts `refusal` ("没有导入", "无法使用号段数据"). A table without
// a data version (segments --long output) counts as of the data it was most
// likely taken from, the data in use; *undated then says so.
Status readUsersData(const std::string& pathUtf8, const std::string& refusal,
                     const std::atomic<bool>* cancel, const fs::path& storedPath,
                     std::unique_ptr<const SegmentDataSet>* set, SegmentTable* table,
                     bool* undated) {
  const std::string fileName = "“" + shortenedForMessage(pathUtf8, 200) + "”";
  std::string bytes;
  if (const Status read = readDataFile(pathOf(pathUtf8), &bytes); !read.ok()) {
    return read.rephrased(refusal + "：" + read.reason());
  }
  if (cancel != nullptr && cancel->load()) return stopped();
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
  *set = setOfTable(*table, true, storedPath.empty() ? pathUtf8 : utf8Of(storedPath));
  if (const std::string problem = placesProblem(**set); !problem.empty()) {
    return Status::invalidArgument(refusal + fileName + "：" + problem);
  }
  return Status();
}

// Makes the folder and takes its writer's lock: one import at a time, for
// the whole import; a second one is told so rather than mixing its file with
// this one's.
Status lockDataFolder(const fs::path& folder, stored_file::FolderLock* lock) {
  if (folder.empty()) {
    return Status::notFound("没有导入：找不到用户数据文件夹（" +
                            std::string(stored_file::unsetDataFolderReason()) + "）");
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Status::ioError("没有导入：无法建立文件夹“" + utf8Of(folder) + "”", ec.value());
  switch (lock->take(folder / kLockName)) {
    case stored_file::FolderLock::Outcome::taken:
      break;
    case stored_file::FolderLock::Outcome::busy:
      return Status::ioError("没有导入：另一个导入或重置正在进行，请等它结束后再试");
    case stored_file::FolderLock::Outcome::failed:
      return Status::ioError("没有导入：无法锁定文件夹“" + utf8Of(folder) + "”（没有权限？）");
  }
  clearTemporaryFiles(folder);
  return Status();
}

// Stores the table as the folder's data file: written under a name of our
// own, flushed, and read back, so that what replaces the stored file is what
// was read, or nothing changes. Then the image for later processes.
Status storeTable(const fs::path& folder, const SegmentTable& table, const SegmentDataSet& next,
                  const std::string& fileName, const DataImportOptions& options) {
  const fs::path stored = folder / kStoredName;
  stored_file::NewFile file;
  if (const Status made = file.create(folder, std::string(kTemporaryPrefix)); !made.ok()) {
    return made.rephrased("没有导入：无法在“" + utf8Of(folder) + "”建立临时文件（" + made.reason() +
                          "）");
  }
  if (const Status wrote = file.write(writePhoneDat(table)); !wrote.ok()) {
    return wrote.rephrased("没有导入：无法写入“" + utf8Of(file.path()) + "”（" + wrote.reason() +
                           "）");
  }
  std::string back;
  SegmentTable reread;
  if (const Status read = file.readBack(&back); !read.ok()) {
    return read.rephrased("没有导入：无法读回“" + utf8Of(file.path()) + "”（" + read.reason() +
                          "）");
  }
  if (const Status decoded = readPhoneDat(back, &reread); !decoded.ok()) {
    return Status::corruption("没有导入" + fileName + "：保存后的文件读不回来（" +
                              decoded.reason() + "）");
  }
  if (!(reread == table)) {
    return Status::corruption("没有导入" + fileName + "：保存后读回的数据与文件里的不同");
  }
  back.clear();
  back.shrink_to_fit();
  if (cancelled(options)) return stopped();
  if (options.beforeReplace) options.beforeReplace();
  if (cancelled(options)) return stopped();
  // Older data than the built-in data is used at the next start only with
  // the note that the user chose it, written before the data it names.
  const int month = monthNumber(next.year, next.month);
  if (month < kBuiltInMonth) {
    stored_file::NewFile choice;
    Status noted = choice.create(folder, std::string(kTemporaryPrefix));
    if (noted.ok()) noted = choice.write(olderAcceptedText(month));
    if (noted.ok()) noted = choice.replace(folder / kOlderAcceptedName);
    if (!noted.ok()) {
      return noted.rephrased("没有导入：无法写入“" + utf8Of(folder / kOlderAcceptedName) + "”（" +
                             noted.reason() + "）");
    }
  }
  if (const Status replaced = file.replace(stored); !replaced.ok()) {
    return replaced.rephrased("没有导入：无法替换“" + utf8Of(stored) + "”（" + replaced.reason() +
                              "）");
  }
  std::error_code ec;
  if (month >= kBuiltInMonth) fs::remove(folder / kOlderAcceptedName, ec);
  // The image for later processes, named after the data file as stored. A
  // failure here loses nothing: they decode the data file instead.
  storeImage(folder, next, stampOf(stored));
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

}  // namespace

DataImportResult importSegmentData(const std::string& pathUtf8) {
  return importSegmentData(pathUtf8, DataImportOptions{});
}

DataImportResult importSegmentData(const std::string& pathUtf8, const DataImportOptions& options) {
  auto refused = [](Status why) { return DataImportResult{std::move(why), {}, segmentDataInfo()}; };
  const fs::path folder = dataFolder();
  stored_file::FolderLock lock;
  if (Status locked = lockDataFolder(folder, &lock); !locked.ok()) return refused(locked);

  std::unique_ptr<const SegmentDataSet> next;
  SegmentTable table;
  bool undated = false;
  if (Status read = readUsersData(pathUtf8, "没有导入", options.cancel, folder / kStoredName, &next,
                                  &table, &undated);
      !read.ok()) {
    return refused(read);
  }
  if (cancelled(options)) return refused(stopped());
  const std::string fileName = "“" + shortenedForMessage(pathUtf8, 200) + "”";
  if (!options.force) {
    const std::string ask = confirmationNeeded(*next, currentSegmentDataSet());
    if (!ask.empty()) {
      return refused(Status::needsConfirmation(
          "要确认才导入" + fileName + "（" + monthLabel(next->year, next->month) + "，覆盖 " +
          std::to_string(next->citiesCovered) + " 个城市）：" + ask));
    }
  }
  if (cancelled(options)) return refused(stopped());
  if (Status stored = storeTable(folder, table, *next, fileName, options); !stored.ok()) {
    return refused(stored);
  }

  swapIn(std::move(next));
  const SegmentDataInfo info = segmentDataInfo();
  return {Status(),
          "已导入 " + monthLabel(info.year, info.month) +
              (undated ? "（文件没有写明数据版本，按在用数据的月份算）" : "") + "：" +
              std::to_string(info.segmentCount) + " 个号段，覆盖 " +
              std::to_string(info.citiesCovered) + " 个城市；保存在“" + info.path + "”",
          info};
}

Status useSegmentDataFile(const std::string& pathUtf8) {
  std::unique_ptr<const SegmentDataSet> set;
  SegmentTable table;
  bool undated = false;
  Status read =
      readUsersData(pathUtf8, "无法使用号段数据", nullptr, fs::path(), &set, &table, &undated);
  if (read.ok()) swapIn(std::move(set));
  return read;
}

DataImportResult resetSegmentData() {
  const fs::path folder = dataFolder();
  std::error_code ec;
  if (!folder.empty() && fs::exists(fs::symlink_status(folder / kStoredName, ec))) {
    stored_file::FolderLock lock;
    if (lock.take(folder / kLockName) == stored_file::FolderLock::Outcome::busy) {
      return {
          Status::ioError("没有改回：另一个导入正在进行，请等它结束后再试"), {}, segmentDataInfo()};
    }
    fs::remove(folder / kStoredName, ec);
    std::error_code ignored;
    fs::remove(folder / kOlderAcceptedName, ignored);
    fs::remove(folder / kImageName, ignored);
    if (ec) {
      return {Status::ioError(
                  "无法删除“" + utf8Of(folder / kStoredName) + "”（没有权限，或文件正被使用）",
                  ec.value()),
              {},
              segmentDataInfo()};
    }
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
