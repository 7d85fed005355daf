// 号段数据… → 从网上更新…: the segment data fetched from an address and
// imported, as `haoduan data update` does, on a job thread of the window.
//
// The download's progress shows in 进度条1 (kilobytes of the announced size;
// 进度条2 stays). Data older than the data in use is asked about first
// (Controls::askYesNo, 否 by default), and the job ends with one message. A
// stop (WindowJobs::stopDataUpdate) drops the download within about a second
// and changes nothing; so does every failure, and the message says why.
#pragma once

#include <atomic>
#include <string>

#include "app/controls.h"
#include "app/segment_menu.h"
#include "web/fetch.h"

namespace haoduan {

// The address the dialog offers (the data's own source), UTF-8.
std::string defaultDataUpdateUrl();

// Fetches urlUtf8 and imports it; shows the outcome's message and returns
// it. `limits` are a harvest's unless a test gives others.
DataChange runDataUpdate(Controls& controls, const std::string& urlUtf8,
                         const std::atomic<bool>& stop, const FetchLimits& limits = {});

}  // namespace haoduan
