// Where the window writes when 编辑框1 is empty: the program's folder where
// the user may write there, else Documents.
#include "win32/default_folder.h"

#include <gtest/gtest.h>

#include <set>

#include "support/temp_dir.h"
#include "text/encoding.h"
#include "text/wide_text.h"

namespace haoduan::win32 {
namespace {

DefaultFolderPlaces places(std::set<std::wstring> writableFolders) {
  DefaultFolderPlaces p;
  p.programFolder = L"C:\\Program Files\\haoduan";
  p.documents = utf8ToWide("C:\\Users\\张三\\文档");
  p.writable = [writableFolders](const std::wstring& folder) {
    return writableFolders.count(folder) > 0;
  };
  return p;
}

TEST(DefaultFolder, ProgramFolderWhereWritableElseDocuments) {
  const std::wstring documents = utf8ToWide("C:\\Users\\张三\\文档");
  // A portable copy in a folder of the user's.
  EXPECT_EQ(chooseDefaultFolder(places({L"C:\\Program Files\\haoduan", documents})), "");
  // Under Program Files.
  EXPECT_EQ(gbkToUtf8(chooseDefaultFolder(places({documents}))), "C:\\Users\\张三\\文档");
  DefaultFolderPlaces p = places({documents});
  p.documents += L"\\";
  EXPECT_EQ(gbkToUtf8(chooseDefaultFolder(p)), "C:\\Users\\张三\\文档");
  // Nowhere to write: the job says why it could not write to the program's folder.
  EXPECT_EQ(chooseDefaultFolder(places({})), "");
  p = places({});
  p.documents.clear();
  EXPECT_EQ(chooseDefaultFolder(p), "");
  // A Documents path GBK cannot spell would send the files elsewhere.
  const std::wstring thai = L"C:\\Users\\\x0E01\\Documents";
  p = places({thai});
  p.documents = thai;
  EXPECT_EQ(chooseDefaultFolder(p), "");
}

TEST(DefaultFolder, TheTrialFileLeavesNothingBehind) {
  test::TempDir dir;
  DefaultFolderPlaces p = currentDefaultFolderPlaces();
  EXPECT_FALSE(p.programFolder.empty());
  p.programFolder = utf8ToWide(dir.path());
  EXPECT_EQ(chooseDefaultFolder(p), "");
  p.programFolder = utf8ToWide(dir.path() + "\\missing");
  p.documents = utf8ToWide(dir.path());
  EXPECT_EQ(gbkToUtf8(chooseDefaultFolder(p)), dir.path());
  EXPECT_TRUE(std::filesystem::is_empty(test::pathOf(dir.path())));
}

}  // namespace
}  // namespace haoduan::win32
