// How an engine call that can fail says so: ok, or a kind the caller can
// branch on with the reason in the user's words (UTF-8), and the system's
// error number where the system gave one. Where the system answers with an
// error number (opening a file: numbers/write_status.h fileError), the
// number becomes a Status right there. Each front end turns a Status into
// its words in one place (the command line: cli/commands.h sayFailure).
//
// The other ways an engine reports a failure, and why they stay:
//  - the number writers (a block, a line, a card at a time) keep errno in
//    WriteStatus: a Status per write would allocate on the hottest loop;
//  - reading a number keeps its NumberError code and lookupNumber its
//    bool and reason: a lookup answers millions of lines one by one;
//  - a fetch keeps its FetchFailure beside its Status: the harvest's retry
//    and the words of a page ("超时", "HTTP 503") branch on the finer code;
//  - the window's jobs get their message ready-worded (GenerationReport::
//    message, the harvest summary): the text is what the window shows;
//  - std::optional where "none" is no failure (a Retry-After not given);
//  - exceptions: std::bad_alloc anywhere; std::length_error from
//    PackedSegments::append past 4 GiB of members (it runs once per member,
//    half a billion times at that size, so it returns nothing); and
//    std::runtime_error when the C library cannot convert GBK at all, which
//    leaves the program nothing to do.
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
