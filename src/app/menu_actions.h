// What an item of 编辑框2's context menu does, once for both windows: which
// item calls what, that a filter leaves the box alone while a job runs (it
// may be appending to or reading the box), the 只保留开头为… dialog that
// opens again after a wrong entry, and the import that asks before older
// data replaces the data in use. A window supplies only what only it can
// do: its edit box's own operations, its dialogs and its message box.
//
// Window thread.
#pragma once

#include <functional>
#include <string>

#include "app/segment_menu.h"
#include "app/window_jobs.h"
#include "text/text.h"

namespace haoduan {

class MenuActions {
 public:
  virtual ~MenuActions() = default;

  // 撤销 to 全选: the edit box's own operation.
  virtual void editBox(MenuAction action) = 0;
  // 编辑框2's text (GBK), and the whole text replaced by a filter's result
  // as one step 撤销 takes back.
  virtual Text segmentBoxText() = 0;
  virtual void replaceSegmentBox(const Text& text) = 0;
  // A "信息：" box (GBK) that the user closes.
  virtual void showInfo(const Text& text) = 0;
  // The 只保留开头为… dialog with `label` (GBK) and *typed to start with;
  // false when cancelled, else *typed is what was entered.
  virtual bool askPrefixes(const Text& label, Text* typed) = 0;
  // The dialogs of 查询号码归属地…, 号段数据… and 关于.
  virtual void showLookup() = 0;
  virtual void showSegmentData() = 0;
  virtual void showAbout() = 0;
};

// Does what `action` stands for.
void runMenuAction(MenuAction action, MenuActions& window, WindowJobs& jobs);

// 导入新的号段数据… with the file chosen: when the data asks first (far
// fewer cities than the data in use, or older), `confirm` gets the question
// (GBK) and the file is imported only on yes. The outcome, also when
// nothing changed; on no, nothing to tell (an empty message).
DataChange importDataAsking(const std::string& pathUtf8,
                            const std::function<bool(const Text& question)>& confirm);

}  // namespace haoduan
