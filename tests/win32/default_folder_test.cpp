// The places the native window finds for the default-folder policy (the
// policy itself: tests/app/default_folder_test.cpp).
#include "win32/default_folder.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "text/encoding.h"

namespace haoduan::win32 {
namespace {

TEST(DefaultFolder, TheTrialFileLeavesNothingBehind) {
  test::TempDir dir;
  DefaultFolderPlaces p = currentDefaultFolderPlaces();
  EXPECT_FALSE(p.programFolder.empty());
  p.programFolder = dir.path();
  EXPECT_EQ(chooseDefaultFolder(p), "");
  p.programFolder = dir.path() + "\\missing";
  p.documents = dir.path();
  EXPECT_EQ(gbkToUtf8(chooseDefaultFolder(p)), dir.path());
  EXPECT_TRUE(std::filesystem::is_empty(test::pathOf(dir.path())));
}

}  // namespace
}  // namespace haoduan::win32
