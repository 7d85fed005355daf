// What became of a write, in the one vocabulary every writer of numbers uses
// (the number file, the list files, standard output), and the words a user
// reads about it.
//
// Plain values; any thread.
#pragma once

#include <cstdint>

#include "text/status.h"
#include "text/text.h"

namespace haoduan {

struct WriteStatus {
  // Where a run stopped: nowhere, or opening, writing or closing a file, or
  // running out of memory.
  enum class Stage : std::uint8_t { none, open, write, close, memory };
  // What became of a record (a block, a line, a card) that a failed write
  // left only partly in the file.
  enum class Tail : std::uint8_t { none, removed, left };

  Stage stage = Stage::none;
  int error = 0;  // errno-style reason of the failure
  Tail tail = Tail::none;
  int tailError = 0;  // why a partial record could not be removed (Tail::left)

  bool failed() const { return stage != Stage::none; }
  // Keeps the first failure: later ones are consequences of it.
  void fail(Stage where, int err) {
    if (failed()) return;
    stage = where;
    error = err;
  }
};

// What the counts of a message count.
enum class WriteUnit : std::uint8_t { segments, numbers };

// Why a writer stopped, as GBK text: the headline of the stage, the file, the
// reason, how many units went out whole of those planned, and what became of
// a unit written only in part. Empty for a status without failure.
Text writeFailureMessage(const WriteStatus& status, const Text& fileName, std::int64_t written,
                         std::int64_t planned, WriteUnit unit);

// The reason for a failed file operation (errno-style; Windows errors go
// through errnoOfWin32Error first), as GBK text for a message: plain words
// for the common cases, the error's number otherwise. The one map of error
// words: every part of the program words a file error through it.
Text fileErrorReason(int err);
// The system's error number (errno-style) where it arose, as a Status:
// ioError in the words of fileErrorReason, the number kept as systemError().
Status fileError(int err);
// The same for a file being read: where the words differ for reading (a
// missing file, no read permission, a folder given as a file).
Text fileReadErrorReason(int err);

}  // namespace haoduan
