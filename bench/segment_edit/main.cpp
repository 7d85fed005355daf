// Times city-sized appends (3000 segments each) to 编辑框2 and to a plain
// QPlainTextEdit that holds the text as one paragraph, in the same run, and
// prints the ratio; then the rest of 300,000 segments and a whole-text
// replacement for 编辑框2 alone. Runs offscreen unless a platform is chosen.
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_timing.h"
#include "gui/segment_edit.h"

namespace {

constexpr int kPerCity = 3000;

QString citySegments(int city) {
  QString s;
  s.reserve(kPerCity * 8);
  for (int i = 0; i < kPerCity; ++i) s += QString::number(1300000 + city * kPerCity + i) + u' ';
  return s;
}

struct Timing {
  qint64 totalMs = 0;
  qint64 worstMs = 0;
};

// Appends cities [from, to) the way the harvest does: caret to the end,
// insert, scroll into view, then let the window paint.
template <typename Append>
Timing appendCities(int from, int to, Append append) {
  Timing t;
  for (int c = from; c < to; ++c) {
    const QString text = citySegments(c);
    QElapsedTimer one;
    one.start();
    append(text);
    QApplication::processEvents();
    t.worstMs = std::max(t.worstMs, one.elapsed());
    t.totalMs += one.elapsed();
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const int compared = 30;  // the plain widget grows quadratically: keep it short

  // The comparison runs several rounds on fresh widgets; the median ratio is the figure.
  constexpr int kRounds = 3;
  std::vector<double> ratios;
  for (int round = 1; round <= kRounds; ++round) {
    QPlainTextEdit plain;
    plain.resize(583, 304);
    plain.show();
    const Timing p = appendCities(0, compared, [&](const QString& text) {
      QTextCursor cursor = plain.textCursor();
      cursor.movePosition(QTextCursor::End);
      cursor.insertText(text);
      plain.setTextCursor(cursor);
      plain.ensureCursorVisible();
    });
    haoduan::SegmentEdit fresh;
    fresh.resize(583, 304);
    fresh.show();
    const Timing s =
        appendCities(0, compared, [&](const QString& text) { fresh.appendAtEnd(text); });
    const double ratio = s.totalMs > 0 ? double(p.totalMs) / double(s.totalMs) : 0.0;
    ratios.push_back(ratio);
    std::printf(
        "  round %d: %d appends of %d segments: QPlainTextEdit %lld ms (worst %lld), SegmentEdit "
        "%lld ms (worst %lld), ratio %.1f\n",
        round, compared, kPerCity, static_cast<long long>(p.totalMs),
        static_cast<long long>(p.worstMs), static_cast<long long>(s.totalMs),
        static_cast<long long>(s.worstMs), ratio);
  }
  std::printf("city-sized appends, QPlainTextEdit time over SegmentEdit time: median ratio %.1f\n",
              haoduan::bench::median(ratios));

  haoduan::SegmentEdit edit;
  edit.resize(583, 304);
  edit.show();
  appendCities(0, compared, [&](const QString& text) { edit.appendAtEnd(text); });
  const Timing rest =
      appendCities(compared, 100, [&](const QString& text) { edit.appendAtEnd(text); });
  std::printf("SegmentEdit, appends %d..100 (to 300000 segments): %lld ms (worst %lld)\n",
              compared + 1, static_cast<long long>(rest.totalMs),
              static_cast<long long>(rest.worstMs));

  QElapsedTimer t;
  t.start();
  const QString whole = edit.wholeText();
  const qint64 readMs = t.restart();
  edit.setWholeText(whole);
  edit.ensureCursorVisible();
  QApplication::processEvents();
  const qint64 setMs = t.elapsed();
  std::printf("SegmentEdit, %lld characters: read whole text %lld ms, set whole text %lld ms\n",
              static_cast<long long>(whole.size()), static_cast<long long>(readMs),
              static_cast<long long>(setMs));
  return 0;
}
