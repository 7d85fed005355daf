// How an engine call that can fail says so: ok, or a kind the caller can
// branch on with the reason in the user's words (UTF-8), and the system's
// error number where the system gave one. The front ends put the reason
// into their own messages; the engines never word a failure twice. The
// parsers of what the user types (carriers, prefixes, masks, formats,
// segment lists, opt-out files), the list plans, the segment data files,
// the data import and the reading of the user's data folder, and the web's
// exchanges report through it (a fetch keeps its finer failure code beside
// it), and so do writing a new file in the data folder and checking a
// segment image, and the loading of libcurl.
//
// Calls on a hot path (writing numbers, answering lookups line by line)
// keep their errno and per-line error codes: a status there would cost.
#pragma once

#include <string>
#include <utility>

namespace haoduan {

class [[nodiscard]] Status {
 public:
  enum class Kind : unsigned char {
    ok,
    invalidArgument,    // what the user typed or chose cannot be used
    notFound,           // a file or a place that is not there
    corruption,         // data that does not hold together
    ioError,            // reading or writing failed (systemError says why)
    network,            // a page could not be fetched
    cancelled,          // stopped on request; nothing half done is kept
    needsConfirmation,  // would go ahead only when the user confirms
  };

  Status() = default;  // ok

  static Status invalidArgument(std::string reason) {
    return {Kind::invalidArgument, std::move(reason)};
  }
  static Status notFound(std::string reason) { return {Kind::notFound, std::move(reason)}; }
  static Status corruption(std::string reason) { return {Kind::corruption, std::move(reason)}; }
  static Status ioError(std::string reason, int systemError = 0) {
    return {Kind::ioError, std::move(reason), systemError};
  }
  static Status network(std::string reason) { return {Kind::network, std::move(reason)}; }
  static Status cancelled(std::string reason) { return {Kind::cancelled, std::move(reason)}; }
  static Status needsConfirmation(std::string reason) {
    return {Kind::needsConfirmation, std::move(reason)};
  }

  bool ok() const { return kind_ == Kind::ok; }
  Kind kind() const { return kind_; }
  // UTF-8; empty when ok.
  const std::string& reason() const { return reason_; }
  // errno (or the Windows error) behind an ioError; 0 when none was given.
  int systemError() const { return systemError_; }

  // The same failure in other words (a caller naming what it was doing);
  // an ok status stays ok.
  Status rephrased(std::string reason) const {
    return ok() ? Status() : Status(kind_, std::move(reason), systemError_);
  }

 private:
  Status(Kind kind, std::string reason, int systemError = 0)
      : kind_(kind), reason_(std::move(reason)), systemError_(systemError) {}

  Kind kind_ = Kind::ok;
  std::string reason_;
  int systemError_ = 0;
};

}  // namespace haoduan
