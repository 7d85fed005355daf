// The help texts' examples that differ by platform: each in the idioms of
// the platform's own shell (~/ and | head, or %USERPROFILE%\ and | more).
// One file each: help_examples_posix.cpp, help_examples_win32.cpp.
#pragma once

namespace haoduan::cli {

struct HelpExample {
  const char* command;
  const char* note;
};

extern const HelpExample kFolderExample;    // generate into a folder of the user's
extern const HelpExample kStdoutExample;    // generate to standard output, paged
extern const HelpExample kFindCityExample;  // cities filtered for one name

}  // namespace haoduan::cli
