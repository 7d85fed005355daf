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

using haoduan::test::serveHarvestThatWaits;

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
