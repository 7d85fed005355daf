// What the command-line suites share: haoduan run in-process against
// in-memory streams, and a fixture for the commands that talk to the segment
// site (the fixture site with Hangzhou's pages, a port that refuses every
// connection, a temporary folder).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "support/fixture_site.h"
#include "support/hostile_server.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace haoduan::cli {

struct Result {
  int code;
  std::string out, err;
};

// Failed pages are asked for again after a pause; tests keep it short.
inline CliEnvironment quickEnvironment() {
  CliEnvironment env;
  env.retryPauseMs = 10;
  return env;
}

inline Result cli(std::vector<std::string> args, const std::string& input = "",
                  CliEnvironment env = quickEnvironment()) {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int code = runCli(std::move(args), in, out, err, env);
  return {code, out.str(), err.str()};
}

// The names in a folder (UTF-8), sorted.
inline std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(haoduan::test::pathOf(folder))) {
    names.push_back(haoduan::test::utf8Of(e.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Hangzhou's city page with the prefixes 130 (`links` segment links, 1300500
// on) and 139, whose page never answers: a harvest that waits there until it
// is stopped.
inline void serveHarvestThatWaits(haoduan::test::HostileServer& site, int links) {
  namespace hostile = haoduan::test::hostile;
  site.on("/haoduan/hangzhou/", hostile::ok("<a href=\"/haoduan/130/hangzhou.htm\">130</a>\n"
                                            "<a href=\"/haoduan/139/hangzhou.htm\">139</a>\n"));
  std::string text;
  for (int i = 0; i < links; ++i) {
    text += "<a href=\"/haoduan/hangzhou/" + std::to_string(1300500 + i) + ".htm\">x</a>\n";
  }
  site.on("//haoduan/130/hangzhou.htm", hostile::ok(text));
  site.on("//haoduan/139/hangzhou.htm", hostile::silence());
}

class CliSite : public ::testing::Test {
 protected:
  void SetUp() override { haoduan::test::addHangzhou(site); }
  // A site root where nothing answers: every page fails at once.
  std::string deadRoot() const { return refused.url(); }
  haoduan::test::FixtureSite site;
  haoduan::test::RefusingPort refused;
  haoduan::test::TempDir dir;
};

}  // namespace haoduan::cli
