// The segment data in use, with the indexes the offline source reads: shared
// by segment_data.cpp (which chooses and loads the data) and
// offline_segments.cpp (which maps it onto the region directory). Internal to
// this folder and its tests.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "offline/offline_segments.h"
#include "offline/segment_file.h"
#include "text/text.h"

namespace haoduan {

struct SegmentDataSet {
  SegmentDataSet(SegmentTable data, bool fromUser, std::string filePath);

  SegmentTable table;
  bool imported = false;
  std::string path;  // UTF-8, the stored file when imported
  OfflineLocationIndex index;
  std::map<std::pair<Text, Text>, int> locationByName;     // (heading, city) GBK
  std::vector<std::vector<std::uint32_t>> runsOfLocation;  // indices into table.runs
  int citiesCovered = 0;                                   // directory cities with segments
  // Segments whose place matches no heading of the directory (an unknown
  // province, an empty city), and those places ("province city", UTF-8),
  // most segments first: data that places nothing is refused on import.
  std::size_t unplacedSegments = 0;
  std::vector<std::string> unplacedNames;

 private:
  void buildIndex();  // offline_segments.cpp
};

// The data in use: the user's imported file where it is at least as new as
// the built-in data, else the built-in data. Loaded on first use; a set once
// used is never freed, so references to it stay valid.
const SegmentDataSet& currentSegmentDataSet();

// Forgets the choice, so the next use looks at the user's data folder again
// (tests switch XDG_DATA_HOME).
void reloadSegmentData();

// Runs between the opening of the stored file and its reading when the data
// is chosen (tests force an ordering with it); an empty hook for none.
void setStoredReadHook(std::function<void()> hook);

// The user's data folder (UTF-8) and the file an import stores there.
std::string segmentDataFolder();
std::string importedSegmentFile();

// The built-in data, decoded from the compiled-in table.
SegmentTable builtInSegmentTable();

}  // namespace haoduan
