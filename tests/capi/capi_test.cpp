// The C interface of libhaoduan, called as a C program calls it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <latch>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "haoduan/haoduan.h"
#include "offline/segment_file.h"
#include "offline/segment_store.h"
#include "support/temp_dir.h"

namespace haoduan {
namespace {

// The texts of an answer, so that a failure shows them whole.
std::string shown(const haoduan_record& r) {
  return std::to_string(r.result) + "|" + r.province + "|" + r.city + "|" + r.carrier + "|" +
         r.area_code + "|" + r.postcode + "|" + r.data_place + "|" + r.reason;
}

// An empty data folder: the built-in data is the data in use.
class CapiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new test::TempDir;
#ifdef _WIN32
    _wputenv_s(L"APPDATA", test::pathOf(home_->path()).wstring().c_str());
#else
    setenv("XDG_DATA_HOME", home_->path().c_str(), 1);
#endif
  }
  static void TearDownTestSuite() {
    delete home_;
    home_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(haoduan_open(nullptr, &h_), HAODUAN_OK) << haoduan_errmsg(h_);
  }
  void TearDown() override {
    haoduan_close(h_);
  }

  // The built-in data without the segment 1380013, written as phone.dat.
  static std::string dataWithout1380013() {
    SegmentTable without = builtInSegmentTable();
    std::erase_if(without.runs, [](const SegmentRun& run) {
      return run.first <= 1380013 && 1380013 < run.first + run.count;
    });
    without.segmentCount = 0;
    for (const SegmentRun& run : without.runs) without.segmentCount += run.count;
    const std::string file = home_->path() + "/without.dat";
    test::writeFile(file, writePhoneDat(without));
    return file;
  }

  static test::TempDir* home_;
  haoduan_data* h_ = nullptr;
};
test::TempDir* CapiTest::home_ = nullptr;

TEST_F(CapiTest, AnswersAndResults) {
  const struct {
    std::string number;
    int result;
    std::string expected;  // province|city|carrier|area code|postcode|data place|reason
  } cases[] = {
      {"13905710000", HAODUAN_FOUND, "浙江省|杭州|中国移动|0571|310000||"},
      {"139 0571 0000", HAODUAN_FOUND, "浙江省|杭州|中国移动|0571|310000||"},
      {"+86-139-0571-0000", HAODUAN_FOUND, "浙江省|杭州|中国移动|0571|310000||"},
      {"１３９０５７１００００", HAODUAN_FOUND, "浙江省|杭州|中国移动|0571|310000||"},
      {"  1390571\t", HAODUAN_FOUND, "浙江省|杭州|中国移动|0571|310000||"},
      {"13001001234", HAODUAN_FOUND, "北京|北京|中国联通|010|100000||"},
      {"16210241234", HAODUAN_FOUND, "天津|天津|移动虚拟|022|300000||"},
      {"13452201234", HAODUAN_FOUND, "重庆|重庆|中国移动|023|409000|黔江|"},
      // Neither the data nor the number blocks know it.
      {"14300001234", HAODUAN_NOT_IN_DATA, "未知|未知|未知|未知|未知||"},
      {"12345", HAODUAN_NOT_A_NUMBER, "||||||有 5 位数字，号码应为 7 到 11 位"},
      {"1390571x000", HAODUAN_NOT_A_NUMBER, "||||||号码里不能有“x”"},
      {"+44 139 0571 0000", HAODUAN_NOT_A_NUMBER, "||||||不是中国的号码：国家代码只认 +86"},
      {"23905710000", HAODUAN_NOT_A_NUMBER, "||||||不是手机号码：手机号码以 1 开头"},
      {" ", HAODUAN_NOT_A_NUMBER, "||||||没有号码"},
      // A NUL inside is a character like any other, not the end.
      {std::string("13905710000\0", 12), HAODUAN_NOT_A_NUMBER, "||||||号码里不能有控制字符"},
      {std::string(5000, '1'), HAODUAN_NOT_A_NUMBER, "||||||这一行太长，不是号码"},
  };
  for (const auto& c : cases) {
    haoduan_record r;
    EXPECT_EQ(haoduan_lookup_n(h_, c.number.data(), c.number.size(), &r), c.result) << c.number;
    EXPECT_EQ(shown(r), std::to_string(c.result) + "|" + c.expected) << c.number;
  }
  haoduan_record r;
  EXPECT_EQ(haoduan_lookup(h_, "13905710000", &r), HAODUAN_FOUND);
  EXPECT_EQ(haoduan_data_version(h_), std::string("2025-02"));
  EXPECT_EQ(haoduan_segment_count(h_), 517258u);
  EXPECT_EQ(haoduan_errmsg(h_), std::string());
  EXPECT_EQ(haoduan_version(), std::string("1.0.0"));
}

// A handle over a data file answers from it alone: neither the data in use
// nor a handle opened before it changes.
TEST_F(CapiTest, DataFileOfItsOwn) {
  const std::string file = dataWithout1380013();
  haoduan_data* own = nullptr;
  ASSERT_EQ(haoduan_open(file.c_str(), &own), HAODUAN_OK) << haoduan_errmsg(own);
  haoduan_record r;
  EXPECT_EQ(haoduan_lookup(own, "13800138000", &r), HAODUAN_CARRIER_ONLY);
  EXPECT_EQ(shown(r), "1|未知|未知|中国移动|未知|未知||");
  EXPECT_EQ(haoduan_segment_count(own), 517258u - 10);  // the run of 1380013 has ten
  EXPECT_EQ(haoduan_lookup(h_, "13800138000", &r), HAODUAN_FOUND);
  EXPECT_EQ(shown(r), "0|北京|北京|中国移动|010|100000||");
  haoduan_data* later = nullptr;
  ASSERT_EQ(haoduan_open("", &later), HAODUAN_OK);
  EXPECT_EQ(haoduan_lookup(later, "13800138000", &r), HAODUAN_FOUND);
  haoduan_close(later);
  haoduan_close(own);
}

TEST_F(CapiTest, FailuresSayWhy) {
  const std::string damaged = home_->path() + "/damaged.dat";
  test::writeFile(damaged, test::readFile(dataWithout1380013()).substr(0, 4000));
  for (const std::string& path : {home_->path() + "/missing.dat", damaged}) {
    haoduan_data* h = nullptr;
    EXPECT_EQ(haoduan_open(path.c_str(), &h), HAODUAN_ERROR);
    ASSERT_NE(h, nullptr);
    const std::string why = haoduan_errmsg(h);
    EXPECT_NE(why.find("无法使用号段数据"), std::string::npos) << why;
    // The handle answers nothing, and keeps saying why.
    haoduan_record r;
    r.result = 42;
    EXPECT_EQ(haoduan_lookup(h, "13905710000", &r), HAODUAN_ERROR);
    EXPECT_EQ(r.result, 42);
    const char* one = "13905710000";
    EXPECT_EQ(haoduan_lookup_many(h, &one, nullptr, 1, &r), HAODUAN_ERROR);
    EXPECT_EQ(haoduan_errmsg(h), why);
    EXPECT_EQ(haoduan_data_version(h), std::string());
    EXPECT_EQ(haoduan_segment_count(h), 0u);
    EXPECT_EQ(haoduan_answer_count(h), 0u);
    haoduan_close(h);
  }
  haoduan_record r;
  EXPECT_EQ(haoduan_lookup(h_, nullptr, &r), HAODUAN_ERROR);
  EXPECT_NE(std::string(haoduan_errmsg(h_)), "");
  EXPECT_EQ(haoduan_lookup(h_, "13905710000", nullptr), HAODUAN_ERROR);
  EXPECT_EQ(haoduan_lookup(nullptr, "13905710000", &r), HAODUAN_ERROR);
  EXPECT_EQ(haoduan_open(nullptr, nullptr), HAODUAN_ERROR);
  haoduan_close(nullptr);
}

// The batch answers as one lookup at a time does, with or without lengths;
// a missing entry reads as a blank one.
TEST_F(CapiTest, BatchAnswersAsSingleLookups) {
  const std::vector<std::string> numbers = {"13905710000", "hello",   "+86 130 0360 1234",
                                            "14300001234", "1300360", ""};
  std::vector<const char*> pointers;
  std::vector<size_t> lengths;
  for (const std::string& n : numbers) {
    pointers.push_back(n.c_str());
    lengths.push_back(n.size());
  }
  pointers.push_back(nullptr);
  lengths.push_back(99);
  const size_t* noLengths = nullptr;
  for (const size_t* given : {noLengths, static_cast<const size_t*>(lengths.data())}) {
    std::vector<haoduan_record> records(pointers.size());
    ASSERT_EQ(haoduan_lookup_many(h_, pointers.data(), given, pointers.size(), records.data()),
              HAODUAN_OK);
    for (size_t i = 0; i < pointers.size(); ++i) {
      haoduan_record one;
      haoduan_lookup(h_, pointers[i] == nullptr ? "" : pointers[i], &one);
      EXPECT_EQ(shown(records[i]), shown(one)) << i;
      EXPECT_EQ(records[i].answer, one.answer) << i;
    }
  }
  EXPECT_EQ(haoduan_lookup_many(h_, nullptr, nullptr, 0, nullptr), HAODUAN_OK);
  EXPECT_EQ(haoduan_lookup_many(h_, nullptr, nullptr, 1, nullptr), HAODUAN_ERROR);
}

// Threads share one handle: started together, each looks up the same mixed
// list (numbers, and tokens whose reasons the handle keeps as they come) and
// gets what one thread alone got. ThreadSanitizer checks the sharing.
TEST_F(CapiTest, ManyThreadsOnOneHandle) {
  std::vector<std::string> numbers;
  for (int i = 0; i < 2000; ++i) {
    numbers.push_back(std::to_string(13000000000LL + 7919LL * 1000003LL * i % 6999999999LL));
    numbers.push_back(std::string(static_cast<size_t>(i % 9), '1'));  // lengths 0 to 8
    numbers.push_back("1390571" + std::string(1, static_cast<char>('!' + i % 90)) + "000");
  }
  std::vector<std::string> expected;
  for (const std::string& n : numbers) {
    haoduan_record r;
    haoduan_lookup(h_, n.c_str(), &r);
    expected.push_back(shown(r));
  }
  constexpr int kThreads = 4;
  std::latch start(kThreads);
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (size_t i = 0; i < numbers.size(); ++i) {
        const size_t at = (i + static_cast<size_t>(t) * 977) % numbers.size();
        haoduan_record r;
        haoduan_lookup(h_, numbers[at].c_str(), &r);
        if (shown(r) != expected[at]) ++mismatches[static_cast<size_t>(t)];
        if (i % 500 == 0) {
          haoduan_lookup(h_, nullptr, &r);  // a failure, and its message read back
          if (std::string(haoduan_errmsg(h_)).empty()) ++mismatches[static_cast<size_t>(t)];
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

// A random list of numbers in the forms users write, some of them no number.
std::vector<std::string> randomNumbers(int count, unsigned seed) {
  std::mt19937 random(seed);
  const auto digits = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + random() % 10);
    return s;
  };
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    const std::string number = "1" + std::to_string(3 + random() % 7) + digits(9);
    switch (random() % 20) {
      case 0:
        out.push_back("+86 " + number.substr(0, 3) + "-" + number.substr(3, 4) + "-" +
                      number.substr(7));
        break;
      case 1:
        out.push_back(number.substr(0, 7 + random() % 4));  // a segment or part of a number
        break;
      case 2:
        out.push_back(number.substr(0, 1 + random() % 6));  // too short
        break;
      case 3:
        out.push_back(number.substr(0, 5) + static_cast<char>('!' + random() % 90) +
                      number.substr(6));
        break;
      case 4:
        out.push_back("0086" + number);
        break;
      default:
        out.push_back(number);
    }
  }
  return out;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // Windows' line ends
    out.push_back(line);
  }
  return out;
}

// 100,000 random numbers: each answer, its fields after the number, is the
// line `haoduan lookup --long -` writes for it, byte for byte.
TEST_F(CapiTest, AgreesWithTheCommandLine) {
  const std::vector<std::string> numbers = randomNumbers(100000, 20250201);
  std::string input;
  for (const std::string& n : numbers) input += n + "\n";
  const std::string in = home_->path() + "/numbers.txt";
  const std::string out = home_->path() + "/answers.txt";
  test::writeFile(in, input);
#ifdef _WIN32
  // A file gets the console's code page unless asked for UTF-8.
  const std::string options = " --encoding utf-8 lookup --long - < \"";
#else
  const std::string options = " lookup --long - < \"";
#endif
  std::string command = std::string("\"") + HAODUAN_PROGRAM + "\"" + options + in + "\" > \"" +
                        out + "\" 2> \"" + out + ".err\"";
#ifdef _WIN32
  command = "\"" + command + "\"";  // cmd /c takes off one pair of quotes
#endif
  // Exit code 1: some lines are no number. The answers are checked whole below.
  const int exitCode = std::system(command.c_str());
  (void)exitCode;
  const std::vector<std::string> lines = linesOf(test::readFile(out));
  ASSERT_EQ(lines.size(), numbers.size());

  std::vector<const char*> pointers;
  for (const std::string& n : numbers) pointers.push_back(n.c_str());
  std::vector<haoduan_record> records(numbers.size());
  ASSERT_EQ(haoduan_lookup_many(h_, pointers.data(), nullptr, numbers.size(), records.data()),
            HAODUAN_OK);
  std::vector<std::string> byAnswer(haoduan_answer_count(h_));
  int mismatches = 0;
  for (size_t i = 0; i < numbers.size(); ++i) {
    const haoduan_record& r = records[i];
    const std::string mine = r.result == HAODUAN_NOT_A_NUMBER
                                 ? numbers[i] + "\t错误：" + r.reason
                                 : numbers[i] + "\t" + r.province + "\t" + r.city + "\t" +
                                       r.carrier + "\t" + r.area_code + "\t" + r.postcode + "\t" +
                                       r.data_place;
    if (mine != lines[i] && ++mismatches <= 5) ADD_FAILURE() << mine << "\n" << lines[i];
    if (r.result != HAODUAN_NOT_A_NUMBER) {
      // One id, one answer.
      ASSERT_LT(r.answer, byAnswer.size());
      std::string& seen = byAnswer[r.answer];
      if (seen.empty()) seen = shown(r);
      EXPECT_EQ(seen, shown(r));
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace haoduan
