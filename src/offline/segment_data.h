// Which segment data the program uses, and the user's own copy of it.
//
// The program carries the segment data of its build (2025 年 2 月). A user
// may import a newer file (phone.dat, .zdb or this project's TSV; see
// segment_file.h); it is checked, stored in the user's data folder
// ($XDG_DATA_HOME/haoduan or ~/.local/share/haoduan, %APPDATA%\haoduan on
// Windows) and used from then on, by this process and every later one, as
// long as it is at least as new as the built-in data. Reset removes it.
//
// The data is read on first use, not at start-up. Any thread; an import or a
// reset is seen by every later call.
#pragma once

#include <cstddef>
#include <string>

namespace haoduan {

struct SegmentDataInfo {
  int year;
  int month;
  std::size_t segmentCount;
  int citiesCovered;  // cities of the region directory the data gives segments
  bool imported;
  std::string path;  // UTF-8; the stored file when imported, else empty
};

// The data in use now.
SegmentDataInfo segmentDataInfo();

// The data as the user is told of it, by its month: "2025 年 2 月的号段数据".
std::string segmentDataLabel();

struct DataImportResult {
  bool ok;
  std::string message;   // Chinese: what was imported, or what is wrong
  SegmentDataInfo info;  // the data in use afterwards
};

// Checks the file, stores it in the user's data folder and switches to it.
// A bad file changes nothing.
DataImportResult importSegmentData(const std::string& pathUtf8);

// Removes the imported data and goes back to the built-in data.
DataImportResult resetSegmentData();

}  // namespace haoduan
