// Which segment data the program uses, and the user's own copy of it.
//
// The program carries the segment data of its build (2025 年 2 月). A user
// may import a newer file (phone.dat, .zdb or this project's TSV; see
// segment_file.h); it is checked, stored in the user's data folder
// ($XDG_DATA_HOME/haoduan or ~/.local/share/haoduan, %APPDATA%\haoduan on
// Windows) and used from then on, by this process and every later one, as
// long as it is at least as new as the built-in data (or the user confirmed
// older data over this same built-in data). Reset removes it.
//
// The folder is kept as a small database keeps its files: one import, update
// or reset at a time (a second is refused, not queued). Each import is a new
// generation of files that are never changed once written (the data and its
// image, "segments-<n>.dat" and ".idx"), and one small file,
// "segments.current", names the generation in use together with what goes
// with it (that the user took older data, where the data came from). The new
// files are written under names of their own, flushed and read back; then
// segments.current is replaced by one rename, and only then are the old
// files removed. A crash at any moment leaves the old set or the new one,
// whole. What is imported is what is used, or nothing changes.
//
// The data is read on first use, not at start-up. Any thread; an import or a
// reset is seen by every later call.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "text/status.h"

namespace haoduan {

// Where stored data came from, kept with it.
struct SegmentDataSource {
  bool fetched = false;      // from the web (data update), else a file imported
  std::string url;           // the address, or the file imported (UTF-8); may be empty
  std::string etag;          // the server's, sent back by the next update; may be empty
  std::string lastModified;  // likewise
  std::int64_t time = 0;     // when fetched or imported: seconds since 1970 (UTC); 0 unknown

  bool operator==(const SegmentDataSource&) const = default;
};

struct SegmentDataInfo {
  int year;
  int month;
  std::size_t segmentCount;
  int citiesCovered;  // cities of the region directory the data gives segments
  bool imported;
  std::string path;  // UTF-8; the stored file when imported, else empty
  // Where a stored import exists but is not in use: why (UTF-8, e.g. "它是
  // 2024 年 1 月的号段数据，比内置的 2025 年 2 月的号段数据旧"); else empty.
  std::string storedIgnored = {};
  // Where the data in use came from, when it is stored data; else empty.
  SegmentDataSource source = {};
};

// The data in use now.
SegmentDataInfo segmentDataInfo();

// The data as the user is told of it, by its month: "2025 年 2 月的号段数据".
std::string segmentDataLabel();

// What the user should hear once about the stored data, then empty: its
// image was damaged and made again from the data file (Chinese). Empty when
// nothing happened or the data was not loaded yet.
std::string takeSegmentDataNotice();

struct DataImportOptions {
  // The user confirmed what a needsConfirmation outcome asked.
  bool force = false;
  // Set from elsewhere (Ctrl+C) to stop: the stored data stays as it was.
  const std::atomic<bool>* cancel = nullptr;
  // Runs once the new files are written and read back, before they replace
  // the stored ones (tests force an ordering with it).
  std::function<void()> beforeReplace;
  // Runs after each flush and each rename of the store's files, with its
  // name ("data written", "current renamed"...): tests look at the folder as
  // a crash at that moment would leave it.
  std::function<void(const char* step)> atStep;
};

struct DataImportResult {
  // ok when done; else why not (the reason in Chinese): needsConfirmation
  // when the file reads but the user should say yes first, cancelled when
  // cancel stopped it, another kind when the file is wrong (invalidArgument,
  // corruption, notFound) or could not be stored (ioError).
  Status status;
  std::string summary;   // when ok, what was done (Chinese)
  SegmentDataInfo info;  // the data in use afterwards
  // ok and nothing needed doing (an update found the data current).
  bool unchanged = false;

  // What to tell the user: the summary, or the reason.
  const std::string& message() const { return status.ok() ? summary : status.reason(); }
};

// Checks the file, stores it in the user's data folder, reads the stored file
// back and switches to it when it is what was read. Anything else changes
// nothing. An import asks (needsConfirmation, the reason saying why) before
// data older than the data in use, dated after today, or covering far fewer
// cities replaces it; importing again with options.force goes ahead.
DataImportResult importSegmentData(const std::string& pathUtf8);
DataImportResult importSegmentData(const std::string& pathUtf8, const DataImportOptions& options);

// Uses a data file (phone.dat, .zdb or this project's TSV) for the rest of
// this process without importing it: read and checked as an import checks
// it (the file whole, its places against the directory), stored nowhere.
// Nothing asks for confirmation: the user named this file for this run. A
// TSV without a data version counts as of the month of the data in use.
// Not ok, with the reason (Chinese), when it cannot be used; the data in use
// is then unchanged.
Status useSegmentDataFile(const std::string& pathUtf8);

// Removes the imported data and goes back to the built-in data.
DataImportResult resetSegmentData();

// The data in use as this project's TSV (segment_file.h), which imports
// again unchanged.
std::string exportSegmentData();

}  // namespace haoduan
