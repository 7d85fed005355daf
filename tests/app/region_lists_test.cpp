#include "app/region_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fake_controls.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

using test::FakeControls;

std::vector<Text> gbkList(const std::vector<std::string>& utf8) {
  std::vector<Text> out;
  for (const auto& s : utf8) out.push_back(gbk(s));
  return out;
}

class RegionListsTest : public ::testing::Test {
 protected:
  void SetUp() override { onMainWindowCreated(controls); }

  // Selects a province the way the window does: selection, then the event.
  void select(const std::string& province) {
    const auto items = controls.items(ComboBox::province);
    const auto it = std::find(items.begin(), items.end(), gbk(province));
    ASSERT_NE(it, items.end()) << province;
    controls.setComboSelection(ComboBox::province, static_cast<int>(it - items.begin()));
    onProvinceSelected(controls);
  }
  std::vector<Text> cities() { return controls.items(ComboBox::city); }

  FakeControls controls;
};

TEST_F(RegionListsTest, StartUpFillsProvincesAndMunicipalities) {
  const std::vector<Text> provinces =
      gbkList({"直辖市", "浙江省", "江苏省", "广东省", "福建省", "湖南省", "湖北省",
               "辽宁省", "吉林省", "黑龙江", "河北省", "河南省", "山东省", "陕西省",
               "甘肃省", "山西省", "四川省", "贵州省", "安徽省", "江西省", "云南省",
               "内蒙古", "广西",   "海南省", "新疆",   "西藏",   "青海省", "宁夏"});
  EXPECT_EQ(controls.items(ComboBox::province), provinces);
  EXPECT_EQ(controls.comboSelection(ComboBox::province), 0);
  EXPECT_EQ(cities(),
            gbkList({"全部,", "北京,beijing", "上海,shanghai", "天津,tianjin", "重庆,chongqing"}));
  EXPECT_EQ(controls.comboSelection(ComboBox::city), 0);
  // Items reach the combo box as GBK bytes.
  EXPECT_EQ(cities()[0], "\xC8\xAB\xB2\xBF\x2C");
  EXPECT_EQ(controls.items(ComboBox::province)[0], "\xD6\xB1\xCF\xBD\xCA\xD0");
}

// Each province lists exactly the taken cities of its own block.
TEST_F(RegionListsTest, EveryProvinceListsItsOwnCities) {
  const std::vector<std::pair<std::string, int>> counts = {
      {"直辖市", 4},  {"浙江省", 11}, {"江苏省", 13}, {"广东省", 21}, {"福建省", 8},
      {"湖南省", 14}, {"湖北省", 17}, {"辽宁省", 14}, {"吉林省", 9},  {"黑龙江", 13},
      {"河北省", 11}, {"河南省", 17}, {"山东省", 17}, {"陕西省", 10}, {"甘肃省", 14},
      {"山西省", 11}, {"四川省", 21}, {"贵州省", 9},  {"安徽省", 16}, {"江西省", 11},
      {"云南省", 16}, {"内蒙古", 12}, {"广西", 14},   {"海南省", 21}, {"新疆", 19},
      {"西藏", 7},    {"青海省", 8},  {"宁夏", 4}};
  int total = 0;
  for (const auto& [province, n] : counts) {
    select(province);
    EXPECT_EQ(cities().size(), static_cast<std::size_t>(n) + 1) << province;
    EXPECT_EQ(controls.comboSelection(ComboBox::city), 0) << province;
    total += static_cast<int>(cities().size()) - 1;
  }
  EXPECT_EQ(total, 362);
}

TEST_F(RegionListsTest, BlocksWithGreyOrCutEntries) {
  select("广东省");
  ASSERT_EQ(cities().size(), 22u);
  EXPECT_EQ(cities()[1], gbk("广州,guangzhou"));
  EXPECT_EQ(cities()[21], gbk("云浮,yunfu"));

  struct Case {
    std::string province;
    std::size_t items;
    std::string missing;
  };
  for (const Case& c : std::vector<Case>{{"福建省", 9, "泉州,quanzhou"},
                                         {"河南省", 18, "许昌,xuchang"},
                                         {"安徽省", 17, "马鞍山,maanshan"},
                                         {"宁夏", 5, "中卫,zhongwei"}}) {
    select(c.province);
    const auto items = cities();
    EXPECT_EQ(items.size(), c.items) << c.province;
    EXPECT_EQ(std::count(items.begin(), items.end(), gbk(c.missing)), 0) << c.province;
  }

  select("福建省");
  const auto fujian = cities();
  const auto sanming = std::find(fujian.begin(), fujian.end(), gbk("三明,sanming"));
  ASSERT_NE(sanming, fujian.end());
  ASSERT_NE(sanming + 1, fujian.end());
  EXPECT_EQ(*(sanming + 1), gbk("漳州,zhangzhou"));

  select("宁夏");
  EXPECT_EQ(cities().back(), gbk("固原,guyuan"));

  select("江苏省");
  const auto jiangsu = cities();
  EXPECT_NE(std::find(jiangsu.begin(), jiangsu.end(), gbk("连云港,lyg")), jiangsu.end());
  EXPECT_NE(std::find(jiangsu.begin(), jiangsu.end(), gbk("泰州,tz")), jiangsu.end());
}

TEST_F(RegionListsTest, ReselectingRebuildsAndSelectsAll) {
  select("浙江省");
  const auto first = cities();
  controls.setComboSelection(ComboBox::city, 3);
  select("浙江省");
  EXPECT_EQ(cities(), first);
  EXPECT_EQ(controls.comboSelection(ComboBox::city), 0);
}

TEST(RegionListsFailureTest, FailedPatternRunLeavesOnlyAllCities) {
  FakeControls controls;
  buildProvinceList(controls, RegionDirectory(regionPageText(), "(unbalanced"));
  EXPECT_TRUE(controls.items(ComboBox::province).empty());
  EXPECT_EQ(controls.comboSelection(ComboBox::province), -1);
  EXPECT_EQ(controls.items(ComboBox::city), gbkList({"全部,"}));
  EXPECT_EQ(controls.comboSelection(ComboBox::city), 0);
}

TEST(RegionDirectoryTest, AccessorsMatchTheComboBoxes) {
  FakeControls controls;
  onMainWindowCreated(controls);
  const auto provinces = regionProvinces();
  ASSERT_EQ(provinces, controls.items(ComboBox::province));
  int total = 0;
  for (std::size_t p = 0; p < provinces.size(); ++p) {
    controls.setComboSelection(ComboBox::province, static_cast<int>(p));
    onProvinceSelected(controls);
    const auto items = controls.items(ComboBox::city);
    const auto cities = regionCities(provinces[p]);
    ASSERT_EQ(cities.size() + 1, items.size());
    for (std::size_t c = 0; c < cities.size(); ++c) {
      EXPECT_EQ(cities[c].province, provinces[p]);
      EXPECT_EQ(joinTexts(cities[c].name, ",", cities[c].slug), items[c + 1]);
    }
    total += static_cast<int>(cities.size());
  }
  EXPECT_EQ(total, 362);
  EXPECT_TRUE(regionCities(gbk("台湾省")).empty());
  EXPECT_TRUE(regionCities("").empty());
}

// The built-in directory is read by a plain scan: it must be exactly what
// the pattern reads from the page, heading by heading and city by city.
TEST(RegionDirectoryTest, BuiltInIsWhatThePatternReads) {
  const RegionDirectory byPattern(regionPageText(), regionPattern());
  const RegionDirectory& builtIn = RegionDirectory::builtIn();
  ASSERT_EQ(builtIn.provinces(), byPattern.provinces());
  ASSERT_EQ(builtIn.provinces().size(), 28u);
  for (const Text& p : builtIn.provinces()) {
    SCOPED_TRACE(gbkToUtf8(p));
    EXPECT_EQ(builtIn.cities(p), byPattern.cities(p));
  }
  EXPECT_EQ(builtIn.cities(gbk("台湾省")), byPattern.cities(gbk("台湾省")));
}

}  // namespace
}  // namespace haoduan
