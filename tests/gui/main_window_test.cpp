// MainWindow on its own: start-up state, the control table, the province
// list's events, the control operations' rules and the folder choice.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <climits>

#include "app/form_table.h"
#include "gui/segment_edit.h"
#include "text/encoding.h"
#include "window_support.h"

namespace haoduan {
namespace {

using test::WindowFixture;

class MainWindowTest : public ::testing::Test, public WindowFixture {};

TEST_F(MainWindowTest, StartsOnTheFirstProvinceWithAllCitiesAndEmptyBoxes) {
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("墨舟全国手机号生成器  本软件免费使用"));
  EXPECT_EQ(window->size(), QSize(588, 455));
  EXPECT_EQ(window->minimumSize(), window->maximumSize());  // not resizable
  EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);

  auto* province = find<QComboBox>("provinceCombo");
  auto* city = find<QComboBox>("cityCombo");
  EXPECT_EQ(province->count(), 28);
  EXPECT_EQ(province->currentIndex(), 0);
  EXPECT_EQ(province->currentText(), QString::fromUtf8("直辖市"));
  EXPECT_EQ(city->count(), 5);
  EXPECT_EQ(city->currentIndex(), 0);
  EXPECT_EQ(city->currentText(), QString::fromUtf8("全部,"));
  // The item reaches the jobs as GBK bytes.
  EXPECT_EQ(window->controls().comboItemText(ComboBox::city, 0), "\xC8\xAB\xB2\xBF,");

  EXPECT_TRUE(find<QLineEdit>("pathEdit")->text().isEmpty());
  EXPECT_TRUE(find<SegmentEdit>("segmentsEdit")->wholeText().isEmpty());
  for (const char* name : {"outerProgress", "innerProgress"}) {
    auto* bar = find<QProgressBar>(name);
    EXPECT_EQ(bar->minimum(), 0) << name;
    EXPECT_EQ(bar->maximum(), 100) << name;
    EXPECT_EQ(bar->value(), 0) << name;
    EXPECT_FALSE(bar->isTextVisible()) << name;
  }
  EXPECT_EQ(window->controls().progressPosition(ProgressBar::outer), 0);
  EXPECT_EQ(window->controls().progressMaximum(ProgressBar::inner), 100);
}

TEST(MainWindowCentring, CentresTheWholeFrame) {
  struct Case {
    QRect screen;
    QSize frame;
    QPoint topLeft;
  } cases[] = {
      {{0, 0, 1024, 768}, {594, 484}, {215, 142}},
      {{0, 0, 1920, 1080}, {588, 455}, {666, 312}},      // odd remainders round down
      {{1920, 0, 1280, 1024}, {594, 484}, {2263, 270}},  // a second screen
      {{0, 0, 500, 400}, {594, 484}, {-47, -42}},        // frame larger than screen
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MainWindow::centredTopLeft(c.screen, c.frame), c.topLeft)
        << c.screen.width() << "x" << c.screen.height();
  }
  SharedState state;
  MainWindow window(state);
  window.centreOnScreen();
  const QRect screen = window.screen()->geometry();
  EXPECT_EQ(window.frameGeometry().topLeft(),
            MainWindow::centredTopLeft(screen, window.frameGeometry().size()));
}

// The Qt class a row of the form table is built as.
const char* qtClassOf(const FormControl& f) {
  switch (f.kind) {
    case ControlKind::comboBox:
      return "QComboBox";
    case ControlKind::button:
      return "QPushButton";
    case ControlKind::label:
      return "QLabel";
    case ControlKind::editBox:
      return f.id == Control::pathEdit ? "QLineEdit" : "haoduan::SegmentEdit";
    case ControlKind::progressBar:
      return "QProgressBar";
  }
  return "";
}

// The text a control shows, for the kinds that show one of their own.
QString shownText(QWidget* w) {
  if (auto* b = qobject_cast<QPushButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* e = qobject_cast<SegmentEdit*>(w)) return e->wholeText();
  return QString();
}

TEST_F(MainWindowTest, ControlsAreBuiltFromTheFormTable) {
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8(kWindowTitle));
  QStringList bottomToTop;
  for (const FormControl& f : kFormControls) {
    SCOPED_TRACE(f.formName);
    bottomToTop << QString::fromLatin1(f.name);
    auto* w = find<QWidget>(f.name);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->metaObject()->className(), qtClassOf(f));
    EXPECT_EQ(w->geometry(), QRect(f.rect.left, f.rect.top, f.rect.width, f.rect.height));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(bool(w->focusPolicy() & Qt::TabFocus), isTabStop(f.id));
    if (f.kind != ControlKind::comboBox && f.kind != ControlKind::progressBar) {
      EXPECT_EQ(shownText(w), QString::fromUtf8(f.text));
    }
    if (f.listFont) {
      EXPECT_EQ(w->font().pixelSize(), kListFontPixels);
      EXPECT_EQ(w->font().families().front(), QString::fromUtf8(kListFontFace));
    } else {
      EXPECT_EQ(w->font(), QApplication::font());
    }
  }
  // Stacking, bottom to top, among the window's own children.
  QStringList stacking;
  for (QObject* child : window->children()) {
    if (bottomToTop.contains(child->objectName())) stacking << child->objectName();
  }
  EXPECT_EQ(stacking, bottomToTop);
}

// What the user sees, written out here rather than read from the table, so a
// slip in the table itself shows.
TEST_F(MainWindowTest, ControlsSitWhereTheUserSeesThem) {
  struct Spot {
    const char* name;
    QRect geometry;
    const char* text;
  } spots[] = {
      {"fetchButton", {376, 8, 104, 25}, "获取号码段"},
      {"generateButton", {504, 8, 64, 25}, "生成"},
      {"pathLabel", {8, 56, 64, 24}, "保存路径"},
      {"chooseButton", {504, 55, 64, 25}, "选择"},
      {"segmentsEdit", {2, 96, 583, 304}, ""},
  };
  for (const Spot& s : spots) {
    SCOPED_TRACE(s.name);
    auto* w = find<QWidget>(s.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), s.geometry);
    EXPECT_EQ(shownText(w), QString::fromUtf8(s.text));
  }
  EXPECT_EQ(find<QComboBox>("cityCombo")->geometry(), QRect(152, 8, 216, 25));
  EXPECT_EQ(find<QProgressBar>("innerProgress")->geometry(), QRect(6, 432, 576, 16));
  // 进度条2 on top, 组合框1 at the bottom; 编辑框1 lies over the 8 pixels it
  // shares with 标签1.
  QWidgetList children;
  for (QObject* child : window->children()) {
    if (auto* w = qobject_cast<QWidget*>(child); w && !w->objectName().isEmpty()) children << w;
  }
  ASSERT_FALSE(children.isEmpty());
  EXPECT_EQ(children.front()->objectName(), QStringLiteral("provinceCombo"));
  EXPECT_EQ(children.back()->objectName(), QStringLiteral("innerProgress"));
  EXPECT_EQ(window->childAt(68, 60), find<QLineEdit>("pathEdit"));
  for (const char* name : {"pathLabel", "outerProgress", "innerProgress"}) {
    EXPECT_EQ(find<QWidget>(name)->focusPolicy(), Qt::NoFocus) << name;
  }
}

TEST_F(MainWindowTest, TabFollowsTheLayoutAndLeavesTheSegmentBox) {
  QStringList order;
  for (Control c : kTabOrder) order << QString::fromLatin1(formControl(c).name);
  // The reading order of the layout, not the stacking order.
  EXPECT_EQ(order, (QStringList{"provinceCombo", "cityCombo", "fetchButton", "pathEdit",
                                "chooseButton", "generateButton", "segmentsEdit"}));
  QStringList chain;
  QWidget* w = find<QWidget>("provinceCombo");
  for (int i = 0; i < order.size(); ++i) {
    chain << w->objectName();
    do {
      w = w->nextInFocusChain();
    } while (!order.contains(w->objectName()) && w != find<QWidget>("provinceCombo"));
  }
  EXPECT_EQ(chain, order);
  EXPECT_EQ(w, find<QWidget>("provinceCombo"));  // and round again
  EXPECT_TRUE(find<SegmentEdit>("segmentsEdit")->tabChangesFocus());
}

TEST_F(MainWindowTest, BoxesHaveTheirKindsAndFonts) {
  auto* path = find<QLineEdit>("pathEdit");
  EXPECT_TRUE(path->isReadOnly());
  EXPECT_EQ(path->maxLength(), INT_MAX);
  auto* segments = find<SegmentEdit>("segmentsEdit");
  EXPECT_FALSE(segments->isReadOnly());
  EXPECT_EQ(segments->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(segments->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  for (const char* name : {"provinceCombo", "cityCombo"}) {
    EXPECT_FALSE(find<QComboBox>(name)->isEditable()) << name;
  }

  // The list font: 12 pixels, normal weight, and a face that has the
  // Chinese glyphs (微软雅黑 where installed, else a CJK sans).
  for (const char* name : {"provinceCombo", "cityCombo", "segmentsEdit"}) {
    SCOPED_TRACE(name);
    const QFont font = find<QWidget>(name)->font();
    EXPECT_EQ(font.pixelSize(), 12);
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_EQ(font.families().front(), QString::fromUtf8("微软雅黑"));
    const QString resolved = QFontInfo(font).family();
    EXPECT_TRUE(QFontDatabase::writingSystems(resolved).contains(QFontDatabase::SimplifiedChinese))
        << resolved.toStdString();
    const QFontMetrics metrics(font);
    for (QChar c : QString::fromUtf8("直辖市全部获取号码段")) EXPECT_TRUE(metrics.inFont(c));
  }
  // Everything else keeps the default font.
  for (const char* name : {"fetchButton", "pathLabel", "pathEdit", "outerProgress"}) {
    EXPECT_EQ(find<QWidget>(name)->font(), QApplication::font()) << name;
  }
}

TEST_F(MainWindowTest, ListsSelectionsAndBarsLookAsOnTheDesktop) {
  // Opened lists: each item one pixel taller than the font's default item.
  for (const char* name : {"provinceCombo", "cityCombo"}) {
    SCOPED_TRACE(name);
    auto* combo = find<QComboBox>(name);
    ASSERT_GT(combo->count(), 0);
    QStyleOptionViewItem option;
    option.initFrom(combo->view());
    option.font = combo->font();
    const QModelIndex index = combo->model()->index(0, 0);
    QStyledItemDelegate plain;
    EXPECT_EQ(combo->itemDelegate()->sizeHint(option, index).height(),
              plain.sizeHint(option, index).height() + 1);
  }
  // A box without the focus shows no selection.
  for (const char* name : {"pathEdit", "segmentsEdit"}) {
    const QPalette palette = find<QWidget>(name)->palette();
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Highlight),
              palette.color(QPalette::Inactive, QPalette::Base))
        << name;
  }
  // Both bars are drawn in blocks: a full bar has gaps along its middle row.
  for (const char* name : {"outerProgress", "innerProgress"}) {
    SCOPED_TRACE(name);
    auto* bar = find<QProgressBar>(name);
    bar->setValue(bar->maximum());
    const QImage image = bar->grab().toImage();
    bar->setValue(0);
    const int y = image.height() / 2;
    int changes = 0;
    for (int x = 1; x < image.width(); ++x) {
      if (image.pixel(x, y) != image.pixel(x - 1, y)) ++changes;
    }
    EXPECT_GT(changes, 2 * (576 / 16)) << "smooth bar";
  }
  // An opened list scrolls instead of showing all 28 provinces at once.
  auto* province = find<QComboBox>("provinceCombo");
  province->showPopup();
  QWidget* popup = province->view()->window();
  EXPECT_LE(popup->height(), 200);
  EXPECT_GT(popup->height(), 100);
  province->hidePopup();
}

TEST_F(MainWindowTest, PickingAProvinceRebuildsTheCitiesButCodeNeverDoes) {
  auto* province = find<QComboBox>("provinceCombo");
  auto* city = find<QComboBox>("cityCombo");
  const int zhejiang = test::itemIndex(province, "浙江省");
  ASSERT_GT(zhejiang, 0);

  test::pickFromList(province, zhejiang);
  ASSERT_TRUE(test::waitUntil([&] { return test::itemIndex(city, "杭州,hangzhou") > 0; }));
  EXPECT_EQ(city->currentIndex(), 0);
  const int count = city->count();

  // The user picks a city, then the province that is already selected: the
  // list is rebuilt and "全部," is selected again.
  city->setCurrentIndex(3);
  test::pickFromList(province, zhejiang);
  ASSERT_TRUE(test::waitUntil([&] { return city->currentIndex() == 0; }));
  EXPECT_EQ(city->count(), count);

  // Selection set from code raises nothing.
  city->setCurrentIndex(2);
  window->controls().setComboSelection(ComboBox::province, 0);
  province->setCurrentIndex(5);
  test::waitUntil([] { return false; }, 100);
  EXPECT_EQ(city->currentIndex(), 2);
  EXPECT_GE(test::itemIndex(city, "杭州,hangzhou"), 1);
}

TEST_F(MainWindowTest, ComboOperationsFollowTheIndexRules) {
  Controls& c = window->controls();
  c.comboClear(ComboBox::city);
  EXPECT_EQ(c.comboCount(ComboBox::city), 0);
  EXPECT_EQ(c.comboSelection(ComboBox::city), -1);
  EXPECT_EQ(c.comboInsert(ComboBox::city, 0, "b"), 0);
  EXPECT_EQ(c.comboSelection(ComboBox::city), -1);  // inserting selects nothing
  struct Insert {
    int index;
    const char* text;
    int result;
  } inserts[] = {{-1, "x", -1}, {2, "x", -1}, {0, "a", 0}, {2, "d", 2}, {2, "c", 2}};
  for (const Insert& i : inserts) {
    EXPECT_EQ(c.comboInsert(ComboBox::city, i.index, Text(i.text)), i.result) << i.index;
  }
  EXPECT_EQ(c.comboCount(ComboBox::city), 4);
  const char* expected[] = {"a", "b", "c", "d"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c.comboItemText(ComboBox::city, i), expected[i]);
  EXPECT_EQ(c.comboItemText(ComboBox::city, -1), "");
  EXPECT_EQ(c.comboItemText(ComboBox::city, 4), "");

  struct Select {
    int written;
    int read;
  } selects[] = {{2, 2}, {99, 3}, {-7, -1}, {0, 0}, {-1, -1}};
  for (const Select& s : selects) {
    c.setComboSelection(ComboBox::city, s.written);
    EXPECT_EQ(c.comboSelection(ComboBox::city), s.read) << s.written;
  }
  c.comboClear(ComboBox::city);
  c.setComboSelection(ComboBox::city, 0);  // an empty list keeps no selection
  EXPECT_EQ(c.comboSelection(ComboBox::city), -1);
}

TEST_F(MainWindowTest, ProgressWritesAreLimitedAndReadBackAsWritten) {
  Controls& c = window->controls();
  auto* bar = find<QProgressBar>("outerProgress");
  struct Case {
    int maximum, position;  // written
    int readMax, readPos;   // read back
    int shownValue;         // what the bar shows
  } cases[] = {
      {10, 5, 10, 5, 5}, {10, 25, 10, 25, 10},  // above the maximum: read back, shown full
      {-3, -8, 0, 0, 0}, {40000, 40000, 32767, 32767, 32767},
      {0, 7, 0, 7, 0},  // empty range: an empty bar, not a busy indicator
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.maximum);
    c.setProgressMaximum(ProgressBar::outer, k.maximum);
    c.setProgressPosition(ProgressBar::outer, k.position);
    EXPECT_EQ(c.progressMaximum(ProgressBar::outer), k.readMax);
    EXPECT_EQ(c.progressPosition(ProgressBar::outer), k.readPos);
    EXPECT_EQ(bar->value(), k.shownValue);
    EXPECT_GT(bar->maximum(), bar->minimum());
  }
}

TEST_F(MainWindowTest, ChosenFolderGoesIntoThePathBoxWithOneSeparator) {
  auto* path = find<QLineEdit>("pathEdit");
  auto* choose = find<QPushButton>("chooseButton");
  struct Case {
    const char* answer;  // what the chooser gives; "" = cancelled
    const char* before;
    const char* after;
  } cases[] = {
      {"/home/user/号码", "", "/home/user/号码/"},
      {"/", "/old/", "//"},  // the root already ends in its separator
      {"", "/keep/", "/keep/"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.answer);
    path->setText(QString::fromUtf8(k.before));
    QWidget* parentSeen = nullptr;
    window->setFolderChooser([&](QWidget* parent) {
      parentSeen = parent;
      return QString::fromUtf8(k.answer);
    });
    choose->click();
    EXPECT_EQ(path->text(), QString::fromUtf8(k.after));
    EXPECT_EQ(parentSeen, window.get());
  }
}

}  // namespace
}  // namespace haoduan
