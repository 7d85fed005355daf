// What the generation suites share: a window's controls set up for a run
// (浙江省, 杭州, a temporary folder) and the member lists they write.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/generation_job.h"
#include "app/shared_state.h"
#include "support/fake_controls.h"
#include "support/reference_blocks.h"
#include "support/temp_dir.h"
#include "text/encoding.h"

namespace haoduan::test {

inline std::string sevenDigitList(int n, int first = 1300000) {
  std::string text;
  for (int i = 0; i < n; ++i) text += std::to_string(first + i) + " ";
  return text;
}

inline std::vector<std::string> sevenDigitMembers(int n, int first = 1300000) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back(std::to_string(first + i));
  return v;
}

// A message's first line: "写出完毕！" when the run finished.
inline Text firstLine(const Text& message) {
  return message.substr(0, message.find('\n'));
}

// Records whether the guard was down when each message was shown.
class GenerationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controls.setEditText(EditBox::path, utf8ToGbk(dir.path() + "/"));
    controls.comboInsert(ComboBox::province, 0, gbk("直辖市"));
    controls.comboInsert(ComboBox::province, 1, gbk("浙江省"));
    controls.setComboSelection(ComboBox::province, 1);
    controls.comboInsert(ComboBox::city, 0, gbk("全部,"));
    controls.comboInsert(ComboBox::city, 1, gbk("杭州,hangzhou"));
    controls.setComboSelection(ComboBox::city, 1);
    controls.onShowMessage = [this](const Text&) { busyAtMessage.push_back(state.generationBusy); };
  }

  // One run as the window starts it: guard set, job, one message.
  Text run(const std::string& segments) {
    controls.setEditText(EditBox::segments, Text(segments));
    EXPECT_TRUE(state.tryBeginGeneration());
    size_t before = controls.messages().size();
    runGeneration(controls, state);
    EXPECT_FALSE(state.generationBusy);
    auto messages = controls.messages();
    EXPECT_EQ(messages.size(), before + 1);
    return messages.empty() ? Text() : messages.back();
  }

  std::string outPath() const { return dir.path() + "/浙江省_杭州.txt"; }

  static Text done() { return gbk("写出完毕！"); }

  void expectFailure(const Text& message, const std::string& reasonUtf8, int written, int total) {
    std::string m = gbkToUtf8(message);
    EXPECT_NE(message, done());
    EXPECT_EQ(m.rfind("写出失败", 0), 0u) << m;
    EXPECT_NE(m.find(outPath()), std::string::npos) << m;
    EXPECT_NE(m.find(reasonUtf8), std::string::npos) << m;
    EXPECT_NE(m.find("已完整写出 " + std::to_string(written) + " / " + std::to_string(total)),
              std::string::npos)
        << m;
    for (bool busy : busyAtMessage) EXPECT_FALSE(busy);
  }

  test::TempDir dir;
  FakeControls controls;
  SharedState state;
  std::vector<bool> busyAtMessage;
};

}  // namespace haoduan::test
