// Where a generation writes when 编辑框1 is empty: the one policy both
// windows use, over the places a window found.
#include "app/default_folder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "text/encoding.h"

namespace haoduan {
namespace {

TEST(DefaultFolder, ProgramFolderWhereUsableElseDocumentsElseHome) {
  const std::string program = "/opt/haoduan/bin";
  const std::string documents = "/home/用户/文档";
  const std::string home = "/home/用户";
  const std::string korean = "/home/용户";                   // GBK cannot spell it
  const std::string portable = "D:\\工具\\\u0E01\\haoduan";  // nor this (Thai)
  const std::string windowsDocuments = "C:\\Users\\张三\\Documents";
  struct Case {
    const char* name;
    std::string program, docs, homeFolder;
    bool installed;
    std::set<std::string> usable;
    std::string expected;  // UTF-8; "" = the program's own folder
  } cases[] = {
      {"build tree or portable copy", program, documents, home, false, {program, documents}, ""},
      {"installed: documents", program, documents, home, true, {program, documents}, documents},
      {"not writable: documents", program, documents, home, false, {documents, home}, documents},
      {"no documents folder: home", program, documents, home, true, {home}, home},
      {"documents GBK cannot spell: home", program, korean, home, true, {korean, home}, home},
      {"program folder GBK cannot spell",
       korean,
       documents,
       home,
       false,
       {korean, documents},
       documents},
      {"portable copy GBK cannot spell (Windows)",
       portable,
       windowsDocuments,
       "",
       false,
       {portable, windowsDocuments},
       windowsDocuments},
      {"trailing separators go",
       program,
       windowsDocuments + "\\",
       "",
       true,
       {windowsDocuments},
       windowsDocuments},
      {"nowhere: the program's folder", program, documents, home, false, {}, ""},
      {"nowhere GBK can spell", korean, korean, "", false, {korean}, ""},
      {"unknown program folder", "", documents, home, false, {documents}, documents},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DefaultFolderPlaces places;
    places.programFolder = c.program;
    places.documents = c.docs;
    places.home = c.homeFolder;
    places.installed = c.installed;
    places.usable = [&](const std::string& folder) { return c.usable.count(folder) > 0; };
    EXPECT_EQ(chooseDefaultFolder(places), utf8ToGbk(c.expected));
  }
}

TEST(DefaultFolder, WithoutAUsableCheckNothingQualifies) {
  DefaultFolderPlaces places;
  places.programFolder = "/tmp";
  places.documents = "/tmp";
  EXPECT_EQ(chooseDefaultFolder(places), "");
}

// Where 选择's chooser opens: where the files would go now.
TEST(DefaultFolder, ChooserStartsWhereTheFilesWouldGo) {
  struct Case {
    const char* box;
    const char* defaultFolder;
    const char* expected;
  } cases[] = {
      {"/home/u/号码/", "/home/u/文档", "/home/u/号码"},  // the box's folder, without its separator
      {"/gone/", "/home/u/文档", "/home/u/文档"},         // a box naming no folder
      {"", "/home/u/文档", "/home/u/文档"},
      {"", "", "/opt/haoduan"},  // the program's own folder
      {"D:\\", "", "D:\\"},      // a drive's root keeps its separator
      {"D:\\号码\\", "", "D:\\号码"},
      {"/", "", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    const auto isFolder = [](const std::string& f) { return f != "/gone"; };
    EXPECT_EQ(
        chooserStartFolder(utf8ToGbk(c.box), utf8ToGbk(c.defaultFolder), "/opt/haoduan/", isFolder),
        c.expected);
  }
}

}  // namespace
}  // namespace haoduan
