// haoduan data update: the segment data fetched from the web and imported.
//
// The file at the address (by default the phone.dat the built-in data comes
// from, kept current upstream) is fetched through the program's web layer
// (web/fetch.h: redirects followed, bounded; a size limit; the deadlines of a
// harvest) and then goes through exactly the checks and the storing of an
// import (segment_data.h). Where the data came from is kept with it: a later
// update of the same address sends back its ETag and Last-Modified, and a
// 304 changes nothing. Every failure changes nothing and says why in one
// line.
//
// Any thread (a window runs it on a job's thread); one update, import or
// reset at a time per data folder (a second is refused).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

#include "offline/segment_data.h"
#include "web/fetch.h"

namespace haoduan {

// Where the data comes from unless the user names another address.
inline constexpr const char* kSegmentDataUrl =
    "https://github.com/pangongzi/phone/raw/refs/heads/master/src/data/phone.dat";

struct DataUpdateOptions {
  std::string url = kSegmentDataUrl;  // UTF-8; https:// or http://
  // The user confirmed what a needsConfirmation outcome asked (older data).
  bool force = false;
  // Set from elsewhere (Ctrl+C, 停止) to stop: the download is dropped
  // within about a second and the stored data stays as it was.
  const std::atomic<bool>* cancel = nullptr;
  // A harvest's limits: connect, stall and whole-exchange deadlines; the
  // body at most maxBodyBytes (64 MB: a few times today's file, far below
  // memory).
  FetchLimits limits = {};
  // Told as the body arrives: bytes so far and the announced size (0 when
  // unknown). Runs on the thread that reads the body, which need not be the
  // caller's; never after updateSegmentData has returned.
  std::function<void(std::size_t received, std::size_t expected)> progress;
  // For tests, as DataImportOptions::atStep and beforeReplace.
  std::function<void(const char* step)> atStep;
  std::function<void()> beforeReplace;
};

// Fetches options.url and imports it. ok with unchanged set when the server
// said the data in use is current ("已是最新"); ok with the import's summary
// when new data was stored; else, with nothing changed, needsConfirmation
// (older data: again with force), cancelled, network (no response, a time
// limit, an HTTP error, a cut or too large body, too many redirects),
// invalidArgument (an address that is no http(s) one, HTML or other bytes
// that are no segment data) or what an import refuses. The reason is one
// line of Chinese.
DataImportResult updateSegmentData(const DataUpdateOptions& options);

}  // namespace haoduan
