// The segment data in use, with the indexes the offline source reads: shared
// by segment_data.cpp (which chooses and loads the data) and
// offline_segments.cpp (which maps it onto the region directory). Internal to
// this folder and its tests.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "offline/offline_segments.h"
#include "offline/segment_data.h"
#include "offline/segment_file.h"
#include "offline/segment_image.h"
#include "text/text.h"

namespace haoduan {

struct SegmentDataSet {
  // A set over a checked image (segment_image.h) whose bytes `storage`
  // keeps (null for the compiled-in image).
  SegmentDataSet(SegmentImage checkedImage, std::shared_ptr<const void> storage, bool fromUser,
                 std::string filePath);

  SegmentImage image;
  std::shared_ptr<const void> storage;
  bool imported = false;
  std::string path;  // UTF-8, the stored file when imported
  int year = 0;
  int month = 0;
  std::size_t segmentCount = 0;
  int citiesCovered = 0;  // directory cities with segments
  // Segments whose place matches no heading of the directory (an unknown
  // province, an empty city): data that places nothing is refused on import.
  std::size_t unplacedSegments = 0;
  OfflineLocationIndex index;
  // Where stored data came from (segment_data.h); empty otherwise.
  SegmentDataSource source;

  // The location of a directory city (heading and city, GBK); 0 for none.
  int locationOfCity(const Text& province, const Text& cityName) const;
  // Indices into the image's runs, by location; made on first use.
  const std::vector<std::vector<std::uint32_t>>& runsOfLocation() const;

 private:
  mutable std::once_flag runsMade_;
  mutable std::vector<std::vector<std::uint32_t>> runsOfLocation_;
};

// The data in use: the user's imported file where it is at least as new as
// the built-in data, else the built-in data. Loaded on first use; a set once
// used is never freed, so references to it stay valid.
const SegmentDataSet& currentSegmentDataSet();

// A data file read and checked as useSegmentDataFile reads it, into a set of
// its own that nothing else uses; not ok, with the reason, when it cannot be
// used.
Status readSegmentDataFile(const std::string& pathUtf8, std::unique_ptr<SegmentDataSet>* set);

// Forgets the choice, so the next use looks at the user's data folder again
// (tests switch XDG_DATA_HOME).
void reloadSegmentData();

// Runs when the data is chosen, once, between reading which generation is
// in use and opening its files (tests force an ordering with it); an empty
// hook for none.
void setStoredReadHook(std::function<void()> hook);

// The user's data folder (UTF-8), the file naming the generation in use,
// and the data file in use there (empty when none is).
std::string segmentDataFolder();
std::string segmentStoreCurrentFile();
std::string importedSegmentFile();

// An import of data already in memory (a data update's body): exactly the
// checks and the storing of importSegmentData, the reasons starting with
// `refusal` ("没有更新") and naming `name`; the source is kept with the data.
DataImportResult importSegmentBytes(std::string bytes, const std::string& name,
                                    const std::string& refusal, const SegmentDataSource& source,
                                    const DataImportOptions& options);

// The built-in data, from the compiled-in image.
SegmentTable builtInSegmentTable();

// The file beside the data in use that holds its image (empty when none is),
// and the image the build compiled in.
std::string importedSegmentImageFile();
const SegmentImage& builtInSegmentImage();

}  // namespace haoduan
