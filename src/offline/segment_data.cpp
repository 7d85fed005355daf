#include "offline/segment_data.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>

#include "offline/offline_table.h"
#include "offline/segment_store.h"

namespace haoduan {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStoredName = "segments.dat";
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
#ifdef _WIN32
  if (const wchar_t* appData = _wgetenv(L"APPDATA"); appData != nullptr && *appData != 0) {
    return fs::path(appData) / "haoduan";
  }
  return fs::path();
#else
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
    return fs::path(xdg) / "haoduan";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0) {
    return fs::path(home) / ".local" / "share" / "haoduan";
  }
  return fs::path();
#endif
}

// False, with the reason, for a file that cannot be read whole.
bool readWhole(const fs::path& path, std::string* bytes, std::string* error) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) {
    *error = "无法读取文件“" + utf8Of(path) + "”：" +
             (ec == std::errc::no_such_file_or_directory ? std::string("文件不存在")
                                                         : std::string("不是可读的普通文件"));
    return false;
  }
  if (size > kLargestFile) {
    *error = "文件“" + utf8Of(path) + "”有 " + std::to_string(size) + " 字节，太大，不是号段数据";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  bytes->assign(static_cast<std::size_t>(size), '\0');
  if (!in || !in.read(bytes->data(), static_cast<std::streamsize>(size))) {
    *error = "无法读取文件“" + utf8Of(path) + "”";
    return false;
  }
  return true;
}

int monthNumber(int year, int month) {
  return year * 12 + month;
}

std::string monthLabel(int year, int month) {
  return std::to_string(year) + " 年 " + std::to_string(month) + " 月的号段数据";
}

struct State {
  std::mutex mutex;
  std::atomic<const SegmentDataSet*> current{nullptr};
  // Every set ever used: callers may hold references into them.
  std::vector<std::unique_ptr<const SegmentDataSet>> kept;
  std::unique_ptr<const SegmentDataSet> builtIn;
};

State& state() {
  static State s;
  return s;
}

const SegmentDataSet& builtInSet(State& s) {
  if (!s.builtIn) {
    s.builtIn = std::make_unique<const SegmentDataSet>(builtInSegmentTable(), false, "");
  }
  return *s.builtIn;
}

// The set to use: the stored import where it reads and is at least as new
// as the built-in data. A stored file that no longer reads is left for the
// user to import again or reset; the built-in data serves meanwhile.
const SegmentDataSet* choose(State& s) {
  const fs::path folder = dataFolder();
  if (!folder.empty()) {
    const fs::path stored = folder / kStoredName;
    std::error_code ec;
    if (fs::exists(stored, ec)) {
      std::string bytes, error;
      SegmentTable table;
      if (readWhole(stored, &bytes, &error) && readPhoneDat(bytes, &table, &error) &&
          monthNumber(table.year, table.month) >=
              monthNumber(offline_table::kDataYear, offline_table::kDataMonth)) {
        s.kept.push_back(
            std::make_unique<const SegmentDataSet>(std::move(table), true, utf8Of(stored)));
        return s.kept.back().get();
      }
    }
  }
  return &builtInSet(s);
}

SegmentDataInfo infoOf(const SegmentDataSet& set) {
  return {set.table.year,    set.table.month, set.table.segmentCount,
          set.citiesCovered, set.imported,    set.path};
}

}  // namespace

SegmentDataSet::SegmentDataSet(SegmentTable data, bool fromUser, std::string filePath)
    : table(std::move(data)), imported(fromUser), path(std::move(filePath)) {
  buildIndex();
}

SegmentTable builtInSegmentTable() {
  namespace t = offline_table;
  SegmentTable table;
  table.year = t::kDataYear;
  table.month = t::kDataMonth;
  table.records.reserve(static_cast<std::size_t>(t::kRecordCount));
  for (int i = 0; i < t::kRecordCount; ++i) {
    const t::Record& r = t::kRecords[i];
    table.records.push_back({r.province, r.city, r.postcode, r.areaCode});
  }
  table.runs.reserve(static_cast<std::size_t>(t::kRunCount));
  for (int i = 0; i < t::kRunCount; ++i) {
    const t::Run& r = t::kRuns[i];
    table.runs.push_back({r.first, r.count, r.record, static_cast<SegmentCarrier>(r.carrier)});
    table.segmentCount += r.count;
  }
  return table;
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

std::string importedSegmentFile() {
  const fs::path folder = dataFolder();
  return folder.empty() ? std::string() : utf8Of(folder / kStoredName);
}

SegmentDataInfo segmentDataInfo() {
  return infoOf(currentSegmentDataSet());
}

std::string segmentDataLabel() {
  const SegmentDataSet& set = currentSegmentDataSet();
  return monthLabel(set.table.year, set.table.month);
}

DataImportResult importSegmentData(const std::string& pathUtf8) {
  auto failed = [](std::string message) {
    return DataImportResult{false, std::move(message), segmentDataInfo()};
  };
  std::string bytes, error;
  if (!readWhole(pathOf(pathUtf8), &bytes, &error)) return failed("没有导入：" + error);
  SegmentTable table;
  if (!readSegmentFile(bytes, &table, &error)) {
    return failed("没有导入“" + pathUtf8 + "”：" + error);
  }
  bytes.clear();
  bytes.shrink_to_fit();
  if (monthNumber(table.year, table.month) <
      monthNumber(offline_table::kDataYear, offline_table::kDataMonth)) {
    return failed("没有导入：文件是 " + monthLabel(table.year, table.month) + "，比内置的 " +
                  monthLabel(offline_table::kDataYear, offline_table::kDataMonth) + "旧");
  }

  const fs::path folder = dataFolder();
  if (folder.empty()) {
#ifdef _WIN32
    return failed("没有导入：找不到用户数据文件夹（没有设置 APPDATA）");
#else
    return failed("没有导入：找不到用户数据文件夹（没有设置 HOME 或 XDG_DATA_HOME）");
#endif
  }
  const fs::path stored = folder / kStoredName;
  const fs::path partial = folder / "segments.dat.part";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return failed("没有导入：无法建立文件夹“" + utf8Of(folder) + "”");
  {
    const std::string out = writePhoneDat(table);
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    file.close();
    if (!file) {
      fs::remove(partial, ec);
      return failed("没有导入：无法写入“" + utf8Of(partial) + "”（磁盘满了或没有权限）");
    }
  }
  // The old file stays whole until the new one replaces it in one step.
  fs::rename(partial, stored, ec);
  if (ec) {
    fs::remove(partial, ec);
    return failed("没有导入：无法替换“" + utf8Of(stored) + "”");
  }

  State& s = state();
  {
    std::lock_guard lock(s.mutex);
    s.kept.push_back(
        std::make_unique<const SegmentDataSet>(std::move(table), true, utf8Of(stored)));
    s.current.store(s.kept.back().get(), std::memory_order_release);
  }
  const SegmentDataInfo info = segmentDataInfo();
  return {true,
          "已导入 " + monthLabel(info.year, info.month) + "：" + std::to_string(info.segmentCount) +
              " 个号段，覆盖 " + std::to_string(info.citiesCovered) + " 个城市；保存在“" +
              info.path + "”",
          info};
}

DataImportResult resetSegmentData() {
  const std::string stored = importedSegmentFile();
  std::error_code ec;
  if (!stored.empty() && fs::exists(pathOf(stored), ec)) {
    fs::remove(pathOf(stored), ec);
    if (ec) {
      return {false, "无法删除“" + stored + "”（没有权限，或文件正被使用）", segmentDataInfo()};
    }
  }
  State& s = state();
  {
    std::lock_guard lock(s.mutex);
    s.current.store(&builtInSet(s), std::memory_order_release);
  }
  const SegmentDataInfo info = segmentDataInfo();
  return {true, "已改回内置的 " + monthLabel(info.year, info.month), info};
}

}  // namespace haoduan
