// Times city-sized appends (3000 segments each) to 编辑框2 and to a plain
// QPlainTextEdit that holds the text as one paragraph, in the same run, and
// prints the ratio; then the rest of 300,000 segments and a whole-text
// replacement for 编辑框2 alone. Runs offscreen unless a platform is chosen.
// A smoke run makes one round of 4 appends, then 4 more.
//
// Usage: bench_segment_edit [--smoke]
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
  qint64 totalNs = 0;  // what the ratio is taken from: a short run may last under 1 ms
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
    const qint64 ns = one.nsecsElapsed();
    t.worstMs = std::max(t.worstMs, ns / 1000000);
    t.totalNs += ns;
    t.totalMs = t.totalNs / 1000000;
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  using haoduan::bench::sized;
  haoduan::bench::readSmokeSwitch(argc, argv);
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // The plain widget grows quadratically: keep it short.
  const int compared = sized(30, 4);
  const int cities = sized(100, 8);

  // The comparison runs several rounds on fresh widgets; the median ratio is the figure.
  const int rounds = sized(3, 1);
  std::vector<double> ratios;
  for (int round = 1; round <= rounds; ++round) {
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
    const double ratio = s.totalNs > 0 ? double(p.totalNs) / double(s.totalNs) : 0.0;
    ratios.push_back(ratio);
    std::printf(
        "  round %d: %d appends of %d segments: QPlainTextEdit %lld ms (worst %lld), SegmentEdit "
        "%lld ms (worst %lld), ratio %.1f\n",
        round, compared, kPerCity, static_cast<long long>(p.totalMs),
        static_cast<long long>(p.worstMs), static_cast<long long>(s.totalMs),
        static_cast<long long>(s.worstMs), ratio);
  }
  std::printf("city-sized appends, QPlainTextEdit time over SegmentEdit time: median ratio %.1f\n",
              haoduan::bench::figure("median ratio", haoduan::bench::median(ratios)));

  haoduan::SegmentEdit edit;
  edit.resize(583, 304);
  edit.show();
  appendCities(0, compared, [&](const QString& text) { edit.appendAtEnd(text); });
  const Timing rest =
      appendCities(compared, cities, [&](const QString& text) { edit.appendAtEnd(text); });
  std::printf("SegmentEdit, appends %d..%d (to %d segments): %lld ms (worst %lld)\n", compared + 1,
              cities, cities * kPerCity, static_cast<long long>(rest.totalMs),
              static_cast<long long>(rest.worstMs));

  QElapsedTimer t;
  t.start();
  const QString whole = edit.wholeText();
  const qint64 readMs = t.restart();
  edit.setWholeText(whole);
  edit.ensureCursorVisible();
  QApplication::processEvents();
  const qint64 setMs = t.elapsed();
  if (whole.size() < qsizetype{cities} * kPerCity * 7) {
    haoduan::bench::die("SegmentEdit holds " + std::to_string(whole.size()) + " characters");
  }
  std::printf("SegmentEdit, %lld characters: read whole text %lld ms, set whole text %lld ms\n",
              static_cast<long long>(whole.size()), static_cast<long long>(readMs),
              static_cast<long long>(setMs));
  return 0;
}
