#include "app/harvest_job.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <thread>

#include "app/region_lists.h"
#include "offline/offline_segments.h"
#include "support/fake_controls.h"
#include "support/fixture_site.h"
#include "support/window_picks.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

using test::FakeControls;
using test::FixtureSite;

using test::pickCity;
using test::pickProvince;

// Failed pages are asked for again after a pause; tests keep it short.
HarvestOptions quick() {
  HarvestOptions o;
  o.retryPauseMs = 10;
  o.maxRetryAfterMs = 50;
  return o;
}

class HarvestTest : public ::testing::Test {
 protected:
  void SetUp() override { onMainWindowCreated(controls); }
  std::vector<std::string> targets() {
    std::vector<std::string> out;
    for (const auto& r : site.server().requests()) out.push_back(r.target);
    return out;
  }
  Text countMessage(const char* number) {
    return gbk("可以生成：") + Text(number) + gbk("个号码！");
  }

  FixtureSite site;
  FakeControls controls;
  SharedState state;
};

// The city list as a test wants it: "全部," then the given items, "全部," selected.
void listCities(FakeControls& controls, std::initializer_list<const char*> items) {
  controls.comboClear(ComboBox::city);
  controls.comboInsert(ComboBox::city, 0, allCitiesItem());
  int i = 1;
  for (const char* item : items) controls.comboInsert(ComboBox::city, i++, gbk(item));
  controls.setComboSelection(ComboBox::city, 0);
}

std::vector<int> innerPositions(const FakeControls& controls) {
  std::vector<int> positions;
  for (const auto& w : controls.progressWrites()) {
    if (w.bar == ProgressBar::inner && w.kind == 'p') positions.push_back(w.value);
  }
  return positions;
}

TEST_F(HarvestTest, JobForOneCityWalksItsPagesAppendsAndReportsTheCount) {
  test::addHangzhou(site);
  pickProvince(controls, "浙江省");
  pickCity(controls, "杭州,hangzhou");
  controls.setEditText(EditBox::segments, "abc");  // no trailing space: one goes in first
  controls.setProgressPosition(ProgressBar::outer, 7);
  controls.setProgressPosition(ProgressBar::inner, 3);

  HarvestReport report = runHarvest(controls, state, Text(site.root()));

  // City page plus the four prefix pages that are not 170/171, in link order,
  // the doubled slash and the capitals sent as built.
  EXPECT_EQ(targets(),
            (std::vector<std::string>{"/haoduan/hangzhou/", "//haoduan/130/hangzhou.htm",
                                      "//HAODUAN/139/hangzhou.htm", "//haoduan/188/hangzhou.htm",
                                      "//haoduan/130/hangzhou.htm"}));
  EXPECT_EQ(controls.editText(EditBox::segments), Text("abc ") + Text(test::kHangzhouSegments));
  ASSERT_EQ(controls.messages().size(), 1u);
  // The count is what 生成 will write: the segments, and the word said apart.
  EXPECT_EQ(gbkToUtf8(controls.messages()[0]),
            "可以生成：90000个号码！"
            "\n其中 3 个号码段重复（生成时会重复写出），可用右键菜单的“去掉重复的号码段”去掉。"
            "\n另有 1 项不是 7 位的手机号码段（13x 到 "
            "19x），生成时不会写出，第一项是“abc”。");
  EXPECT_EQ(report.members, 9);
  EXPECT_EQ(report.failedPages, 0);
  // 进度条2: maximum 6 links; skipped pages leave no position behind (1, 3,
  // 5, 6), then both bars go back to 0.
  EXPECT_EQ(controls.progressMaximum(ProgressBar::inner), 6);
  EXPECT_EQ(innerPositions(controls), (std::vector<int>{3, 1, 3, 5, 6, 0}));
  EXPECT_EQ(controls.progressPosition(ProgressBar::outer), 0);
}

TEST_F(HarvestTest, EdgesOfTheCityPage) {
  pickProvince(controls, "浙江省");
  // No city selected: the empty slug, the address ends in haoduan and two slashes.
  controls.setComboSelection(ComboBox::city, -1);
  runHarvest(controls, state, Text(site.root()));
  EXPECT_EQ(targets(), (std::vector<std::string>{"/haoduan//"}));

  // Every prefix page skipped: nothing fetched, the inner position untouched.
  site.page("/haoduan/skipall/",
            "<li><a href=\"/haoduan/170/x.htm\">170</a></li>\n"
            "<li><a href=\"/haoduan/171/x.htm\">171</a></li>\n");
  // A link whose ".htm" is only on the next line is no link.
  site.page("/haoduan/broken/", "<a href=\"/haoduan/130/x\n.htm\">130</a>");
  listCities(controls, {"甲,skipall", "乙,broken"});
  controls.setProgressPosition(ProgressBar::inner, 5);
  const size_t writes = controls.progressWrites().size();
  runHarvest(controls, state, Text(site.root()));

  EXPECT_EQ(targets(),
            (std::vector<std::string>{"/haoduan//", "/haoduan/skipall/", "/haoduan/broken/"}));
  std::vector<int> inner;  // maximums negated
  const auto all = controls.progressWrites();
  for (size_t i = writes; i < all.size(); ++i) {
    const auto& w = all[i];
    if (w.bar == ProgressBar::inner) inner.push_back(w.kind == 'm' ? -w.value : w.value);
  }
  EXPECT_EQ(inner, (std::vector<int>{-2, 0, 0}));
  EXPECT_EQ(controls.editText(EditBox::segments), "");
  EXPECT_EQ(controls.messages().back(), countMessage("0"));
}

TEST_F(HarvestTest, FailedPagesContributeNothingAndAreSaidOnce) {
  test::addHangzhou(site);
  site.dropped("//HAODUAN/139/hangzhou.htm");
  pickProvince(controls, "浙江省");
  // A 404 page is searched like any other page, and counts as a failed page.
  listCities(controls, {"杭州,hangzhou", "无,nowhere"});

  HarvestReport report = runHarvest(controls, state, Text(site.root()), nullptr, quick());

  EXPECT_EQ(controls.editText(EditBox::segments),
            "1300571 1300572 1300573 1880571 1880572 1300571 1300572 1300573 ");
  EXPECT_EQ(report.failedPages, 2);
  ASSERT_EQ(controls.messages().size(), 1u);
  EXPECT_EQ(gbkToUtf8(controls.messages()[0]),
            "可以生成：80000个号码！\n其中 3 "
            "个号码段重复（生成时会重复写出），可用右键菜单的“去掉重复的号码段”去掉。\n有 2 "
            "个页面未能获取（1 个页面无响应，1 个页面 HTTP "
            "404），号码段列表可能不完整。");
}

// Segment links that are not seven-digit mobile segments are left out, and
// the message says how many, as the command line does.
TEST_F(HarvestTest, BadSegmentLinksAreCountedInTheMessage) {
  site.page("/haoduan/bad/", "<a href=\"/haoduan/130/bad.htm\">130</a>");
  site.page("//haoduan/130/bad.htm",
            "<a href=\"/haoduan/bad/1300571.htm\">1</a><a href=\"/haoduan/bad/13005711234.htm\">"
            "2</a><a href=\"/haoduan/bad/2000000.htm\">3</a>");
  pickProvince(controls, "浙江省");
  listCities(controls, {"坏,bad"});
  controls.setComboSelection(ComboBox::city, 1);
  runHarvest(controls, state, Text(site.root()));
  EXPECT_EQ(controls.editText(EditBox::segments), "1300571 ");
  EXPECT_EQ(gbkToUtf8(controls.messages().at(0)),
            "可以生成：10000个号码！\n有 2 个号码段链接不是 7 位的手机号码段（13x 到 "
            "19x），已略过。");
}

TEST_F(HarvestTest, JobOverAllCitiesOfAProvinceDrivesBothBars) {
  // 直辖市 is selected at start with "全部,".
  const char* slugs[] = {"beijing", "shanghai", "tianjin", "chongqing"};
  for (int i = 0; i < 4; ++i) {
    std::string seg = "13" + std::to_string(i) + "0000";
    site.page(
        std::string("/haoduan/") + slugs[i] + "/",
        "<li><a href=\"/haoduan/13" + std::to_string(i) + "/" + slugs[i] + ".htm\">x</a></li>");
    site.page(std::string("//haoduan/13") + std::to_string(i) + "/" + slugs[i] + ".htm",
              "<li><a href=\"/haoduan/13" + std::to_string(i) + "/" + seg + ".htm\">" + seg +
                  "</a></li>");
  }
  controls.setEditText(EditBox::segments, "1390571\r\n");  // ends in white space: nothing added

  runHarvest(controls, state, Text(site.root()));

  EXPECT_EQ(controls.editText(EditBox::segments), "1390571\r\n1300000 1310000 1320000 1330000 ");
  EXPECT_EQ(controls.messages().at(0), countMessage("50000"));
  std::vector<int> outer;
  for (const auto& w : controls.progressWrites()) {
    if (w.bar == ProgressBar::outer) outer.push_back(w.kind == 'm' ? -w.value : w.value);
  }
  // Maximum 4 (written as -4 here), then one position per city, then back to 0.
  EXPECT_EQ(outer, (std::vector<int>{-4, 1, 2, 3, 4, 0}));
  EXPECT_EQ(controls.progressMaximum(ProgressBar::outer), 4);
}

TEST_F(HarvestTest, NoResponseAddsOneLineToTheSameMessage) {
  test::RefusingPort refused;
  const Text deadRoot(refused.url());
  pickProvince(controls, "浙江省");
  pickCity(controls, "杭州,hangzhou");

  HarvestReport report = runHarvest(controls, state, deadRoot, nullptr, quick());

  EXPECT_EQ(report.failedPages, 1);
  ASSERT_EQ(controls.messages().size(), 1u);
  const Text message = controls.messages()[0];
  EXPECT_EQ(message.rfind(countMessage("0") + "\n", 0), 0u) << gbkToUtf8(message);
  EXPECT_NE(message.find(gbk("有 1 个页面未能获取")), Text::npos) << gbkToUtf8(message);
  EXPECT_NE(message.find(gbk("可能不完整")), Text::npos);
}

TEST_F(HarvestTest, CityPageWithoutResponseFallsBackToTheOfflineSource) {
  test::RefusingPort refused;
  const Text deadRoot(refused.url());
  Text askedProvince, askedCity;
  // The data is replaced while the job runs (an import): the message names
  // the data in use when it is shown, not the data of the start.
  Text labelNow = "9.9.8";
  OfflineSource offline{[&](const Text& province, const Text& city) {
                          askedProvince = province;
                          askedCity = city;
                          labelNow = "9.9.9";
                          return Text("1300571 1300572 ");
                        },
                        "9.9.8",
                        {},
                        [&] { return labelNow; }};
  pickProvince(controls, "浙江省");
  pickCity(controls, "杭州,hangzhou");

  HarvestReport report = runHarvest(controls, state, deadRoot, &offline, quick());

  EXPECT_EQ(askedProvince, gbk("浙江省"));
  EXPECT_EQ(askedCity, gbk("杭州"));
  EXPECT_EQ(report.offlineCities, 1);
  EXPECT_EQ(controls.editText(EditBox::segments), "1300571 1300572 ");
  const Text message = controls.messages().at(0);
  EXPECT_EQ(message.rfind(countMessage("20000") + "\n", 0), 0u);
  // Why the site gave nothing, as the command line says it.
  EXPECT_NE(message.find(gbk("网站没有给出（1 个页面连接被拒绝），已改用离线数据（9.9.9）")),
            Text::npos)
      << gbkToUtf8(message);
  // Said once, without calling the list incomplete on the line before.
  EXPECT_EQ(message.find(gbk("可能不完整")), Text::npos) << gbkToUtf8(message);

  // When the site answers, the offline source is never asked.
  test::addHangzhou(site);
  askedCity.clear();
  FakeControls other;
  onMainWindowCreated(other);
  pickProvince(other, "浙江省");
  pickCity(other, "杭州,hangzhou");
  runHarvest(other, state, Text(site.root()), &offline);
  EXPECT_TRUE(askedCity.empty());
  EXPECT_EQ(gbkToUtf8(other.messages().at(0)),
            "可以生成：90000个号码！\n其中 3 "
            "个号码段重复（生成时会重复写出），可用右键菜单的“去掉重复的号码段”去掉。");
}

// "全部," with the offline fallback: the cities the source has under the
// province that the list lacks follow the list's own in 编辑框2, 进度条1
// stays within the list, and the message names them apart from the cities
// the site gave nothing.
TEST_F(HarvestTest, AllCitiesWithTheFallbackBringTheCitiesTheListLacks) {
  test::RefusingPort refused;
  const Text deadRoot(refused.url());
  Text askedProvince;
  OfflineSource offline{[](const Text&, const Text& city) {
                          return city == gbk("重庆")   ? Text()
                                 : city == gbk("泉州") ? Text("1350595 ")
                                                       : Text("1300000 ");
                        },
                        "9.9.9",
                        [&](const Text& province) {
                          askedProvince = province;
                          return TextList{gbk("泉州")};
                        },
                        {}};
  // 直辖市 and "全部," are selected at start.
  HarvestReport report = runHarvest(controls, state, deadRoot, &offline, quick());

  EXPECT_EQ(askedProvince, gbk("直辖市"));
  EXPECT_EQ(controls.editText(EditBox::segments), "1300000 1300000 1300000 1350595 ");
  EXPECT_EQ(report.cities, 5);
  EXPECT_EQ(report.offlineCities, 4);
  std::vector<int> outer;
  for (const auto& w : controls.progressWrites()) {
    if (w.bar == ProgressBar::outer) outer.push_back(w.kind == 'm' ? -w.value : w.value);
  }
  EXPECT_EQ(outer, (std::vector<int>{-4, 1, 2, 3, 4, 0}));
  EXPECT_EQ(gbkToUtf8(controls.messages().at(0)),
            "可以生成：40000个号码！\n其中 2 "
            "个号码段重复（生成时会重复写出），可用右键菜单的“去掉重复的号码段”去掉。"
            "\n有 1 个页面未能获取（1 个页面连接被拒绝），号码段列表可能不完整。"
            "\n其中 3 个城市的号码段网站没有给出（3 个页面连接被拒绝），已改用离线数据（9.9.9）。"
            "\n泉州 不在城市列表中，号码段取自离线数据（9.9.9）。"
            "\n另有 1 个城市网站和离线数据都没有给出号码段。");

  // The built-in data: 福建省's 泉州, which the list lacks, comes last.
  FakeControls fujian;
  onMainWindowCreated(fujian);
  pickProvince(fujian, "福建省");
  pickCity(fujian, "全部,");
  runHarvest(fujian, state, deadRoot, &offlineSourceInUse(), quick());
  const Text quanzhou = offlineSegments(gbk("福建省"), gbk("泉州"));
  ASSERT_FALSE(quanzhou.empty());
  const Text box = fujian.editText(EditBox::segments);
  ASSERT_GE(box.size(), quanzhou.size());
  EXPECT_EQ(box.substr(box.size() - quanzhou.size()), quanzhou);
  EXPECT_NE(fujian.messages().at(0).find(gbk("泉州")), Text::npos);
}

TEST_F(HarvestTest, TwoJobsAtOnceBothAppendAndEachShowsOneMessage) {
  test::addHangzhou(site);
  pickProvince(controls, "浙江省");
  pickCity(controls, "杭州,hangzhou");
  std::thread a([&] { runHarvest(controls, state, Text(site.root())); });
  std::thread b([&] { runHarvest(controls, state, Text(site.root())); });
  a.join();
  b.join();
  EXPECT_EQ(controls.editText(EditBox::segments),
            Text(test::kHangzhouSegments) + Text(test::kHangzhouSegments));
  ASSERT_EQ(controls.messages().size(), 2u);
  // Whichever job reads the box last counts both harvests.
  auto messages = controls.messages();
  // The box then holds Hangzhou twice: the count says so.
  const Text both =
      countMessage("180000") +
      gbk("\n其中 12 个号码段重复（生成时会重复写出），可用右键菜单的“去掉重复的号码段”去掉。");
  EXPECT_TRUE(messages[0] == both || messages[1] == both);
}

// A job that runs out of memory (or meets any other exception) stops with a
// message and leaves the window program alone.
TEST_F(HarvestTest, AJobThatThrowsStopsWithAMessage) {
  test::addHangzhou(site);
  struct Throwing : FakeControls {
    bool badAlloc = true;
    void appendSegments(const Text&) override {
      if (badAlloc) throw std::bad_alloc();
      throw std::runtime_error("any");
    }
  };
  for (bool badAlloc : {true, false}) {
    Throwing window;
    window.badAlloc = badAlloc;
    onMainWindowCreated(window);
    pickProvince(window, "浙江省");
    pickCity(window, "杭州,hangzhou");
    runHarvest(window, state, Text(site.root()));
    ASSERT_EQ(window.messages().size(), 1u);
    EXPECT_EQ(window.messages()[0],
              gbk(badAlloc ? "获取号码段时内存不足，已停止；号码段列表可能不完整。"
                           : "获取号码段时出错，已停止；号码段列表可能不完整。"));
    EXPECT_EQ(window.progressPosition(ProgressBar::inner), 0);
  }
}

}  // namespace
}  // namespace haoduan
