// A small segment site shaped like the real one, served on 127.0.0.1: UTF-8
// city and prefix pages kept as files under tests/support/site, plus pages a
// test adds by path. Unknown paths get a 404 page.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "support/loopback_server.h"

namespace haoduan::test {

class FixtureSite {
 public:
  FixtureSite();
  // The site root as the harvester takes it: "http://127.0.0.1:<port>/"
  // (its port never holds "170" or "171", see listenOnTestPort).
  const std::string& root() const { return root_; }
  LoopbackServer& server() { return *server_; }
  // Serves body (UTF-8) at path, e.g. "/haoduan/hangzhou/" or "//haoduan/130/x.htm".
  void page(const std::string& path, const std::string& body);
  // Serves the fixture file at path.
  void file(const std::string& path, const std::string& fileName);
  // Closes the connection without answering requests for path.
  void dropped(const std::string& path);
  // Answers requests for path only once release() was called: a test holds
  // a harvest at that page for as long as it needs.
  void hold(const std::string& path);
  void release();
  // Whether a request for a held path has arrived and waits.
  bool holding() const;

 private:
  Reply answer(const ReceivedRequest& request);

  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::string held_;
  bool holding_ = false;
  bool open_ = false;
  std::map<std::string, std::string> pages_;
  std::map<std::string, bool> dropped_;
  std::unique_ptr<LoopbackServer> server_;
  std::string root_;
};

// The Hangzhou fixture: a city page linking 130, 170, 139 (in capitals), 171,
// 188 and 130 again, and their prefix pages.
void addHangzhou(FixtureSite& site);
// The segments the Hangzhou fixture lists, each followed by a space, in the
// order a harvest of the city reads them: 130's twice (the city page links
// that prefix page twice), never 170's or 171's.
extern const char kHangzhouSegments[];

}  // namespace haoduan::test
