/*
 * Fetches the address in the options and hands the body to importSegmentBytes together with where
 * it came from: the URL, the ETag and Last-Modified headers, and the time of the fetch. The
 * address is checked before any request is made, and the cancel flag is checked both before and
 * after the fetch. Conditional headers are sent only when the data in use was itself fetched from
 * this same URL and kept a validator. A 304 counts as "current" only in answer to such a request.
 * Every refusal goes through refused(), which reports the data in use unchanged.
 */
#include "offline/segment_update.h"

#include <chrono>
#include <string_view>
#include <utility>

#include "offline/segment_file.h"
#include "offline/segment_store.h"
#include "text/text.h"
#include "text/utf8_text.h"

namespace haoduan {
namespace {

// Starts every refusal reason, and is passed to importSegmentBytes so that its own refusals begin
// the same way.
const std::string kRefusal = "没有更新";

// Compares without regard to ASCII case, as header names need, while other bytes must match
// exactly. The sizes must be equal, so "etag" matches "ETag" but "ETag " does not.
bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The value of a response header (the first of that name), trimmed; empty
// when there is none.
std::string responseHeader(const Text& block, std::string_view name) {
  // Lines with no colon, such as the status line, are skipped. The name must equal the whole text
  // before the colon, and the first match wins.
  for (const Text& line : splitText(block.bytes(), "\r\n")) {
    const std::string& l = line.bytes();
    const std::size_t colon = l.find(':');
    if (colon != std::string::npos && sameLetters(std::string_view(l).substr(0, colon), name)) {
      return trimText(std::string_view(l).substr(colon + 1)).bytes();
    }
  }
  return std::string();
}

// Why the exchange failed, in the user's words.
std::string failureReason(const FetchResult& r, const FetchLimits& limits) {
  // With failure none, the transfer itself worked but the status was neither a usable 200 nor an
  // expected 304, so the reason names the status, as in "HTTP 404".
  switch (r.failure) {
    case FetchFailure::none:
      return "服务器回答 HTTP " + std::to_string(r.httpStatus);
    case FetchFailure::refused:
      return "连接被拒绝";
    case FetchFailure::timedOut:
      // Integer division truncates, so a limit of 90500 ms is shown as 90 seconds.
      return "超时（" + std::to_string(limits.totalTimeoutMs / 1000) +
             " 秒内没有下载完，或连接长时间没有数据）";
    case FetchFailure::tooLarge:
      // Shifting right by 20 gives whole mebibytes: 67108864 >> 20 = 64.
      return "文件超过 " + std::to_string(limits.maxBodyBytes >> 20) + " MB，不是号段数据";
    case FetchFailure::tooManyRedirects:
      return "重定向过多（最多跟随 " + std::to_string(limits.maxRedirects) + " 次）";
    case FetchFailure::malformed:
      return "下载不完整（连接中断，或回答不是 HTTP）";
    case FetchFailure::badAddress:
      return "地址有误";
    case FetchFailure::cancelled:
      return "已中断";
    case FetchFailure::noResponse:
      break;
  }
  // noResponse, and any value the switch does not list, ends here.
  return "没有响应（没有网络、找不到服务器，或重定向到不跟随的地址）";
}

// Wall-clock seconds since the epoch, stored with the source as the time it was fetched.
std::int64_t secondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A refusal carries the reason, an empty summary and the info of the data still in use, since
// nothing was changed.
DataImportResult refused(Status why) {
  return DataImportResult{std::move(why), {}, segmentDataInfo()};
}

}  // namespace

DataImportResult updateSegmentData(const DataUpdateOptions& options) {
  const std::string& url = options.url;
  // The address as every message shows it: quoted, and cut by shortenedForMessage to a bound of
  // 200 so that a long address cannot swamp the one-line reason.
  const std::string shown = "“" + shortenedForMessage(url, 200) + "”";
  if (!(url.starts_with("https://") || url.starts_with("http://")) ||
      url.find_first_of(" \t\r\n") != std::string::npos) {
    return refused(
        Status::invalidArgument(kRefusal + "：地址" + shown + "不是 https:// 或 http:// 地址"));
  }
  const auto stopped = [] {
    return refused(Status::cancelled(kRefusal + "：已中断，在用的数据没有改变"));
  };
  // A stop that is already set gives the cancelled outcome without making any request.
  if (options.cancel != nullptr && options.cancel->load()) return stopped();

  // The data in use came from this address: ask whether it changed since.
  const SegmentDataInfo inUse = segmentDataInfo();
  // Asks conditionally only when the data in use was fetched (not imported from a file), from
  // exactly this URL string, and kept at least one validator. In any other case a 304 would say
  // nothing about the data in use.
  const bool conditional = inUse.imported && inUse.source.fetched && inUse.source.url == url &&
                           (!inUse.source.etag.empty() || !inUse.source.lastModified.empty());
  FetchRequest request;
  request.url = Text(url);
  request.limits = options.limits;
  request.abort = options.cancel;
  if (conditional) {
    std::string headers;
    if (!inUse.source.etag.empty()) headers += "If-None-Match: " + inUse.source.etag;
    if (!inUse.source.lastModified.empty()) {
      headers += (headers.empty() ? "" : "\r\n") + std::string("If-Modified-Since: ") +
                 inUse.source.lastModified;
    }
    request.headers = Text(headers);
  }
  request.headers = Text(request.headers.bytes() + (request.headers.bytes().empty() ? "" : "\r\n") +
                         "Accept: */*");
  if (options.progress) request.onBody = options.progress;
  const FetchResult got = fetch(request);

  // Both are checked: a cancel that arrives after the fetch has finished still stops the update
  // before the import.
  if (got.failure == FetchFailure::cancelled ||
      (options.cancel != nullptr && options.cancel->load())) {
    return stopped();
  }
  if (got.failure != FetchFailure::none) {
    return refused(Status::network(kRefusal + "：无法下载" + shown + "：" +
                                   failureReason(got, options.limits)));
  }
  // A 304 is taken as "current" only after a conditional request. An unasked-for 304 falls through
  // to the non-200 refusal below. The data in use is returned with ok status and marked unchanged.
  if (got.httpStatus == 304 && conditional) {
    return {Status(),
            "已是最新：在用的 " + std::to_string(inUse.year) + " 年 " +
                std::to_string(inUse.month) + " 月的号段数据就是" + shown + "上的，没有改动",
            inUse, true};
  }
  if (got.httpStatus != 200) {
    return refused(Status::network(kRefusal + "：无法下载" + shown + "：" +
                                   failureReason(got, options.limits)));
  }
  // A page (a login or error page, a proxy's notice) instead of the file.
  std::string_view body = got.body;
  // Leading blanks are skipped on a view only, so got.body is imported as it came, untrimmed.
  while (!body.empty() && (body.front() == ' ' || body.front() == '\n' || body.front() == '\r' ||
                           body.front() == '\t')) {
    body.remove_prefix(1);
  }
  // Refused when the first non-blank byte is '<', directly or after a UTF-8 byte-order mark. For
  // example, "\n  <!DOCTYPE html>" is refused.
  if (body.starts_with("<") || body.starts_with("\xEF\xBB\xBF<")) {
    return refused(Status::invalidArgument(kRefusal + "：" + shown +
                                           "给出的是网页，不是号段数据（地址不对？）"));
  }
  SegmentDataSource source;
  source.fetched = true;
  source.url = url;
  // Saved so that the next update of this URL can ask conditionally; each is empty when the server
  // sent no such header.
  source.etag = responseHeader(got.responseHeaders, "ETag");
  source.lastModified = responseHeader(got.responseHeaders, "Last-Modified");
  source.time = secondsNow();
  // Force, cancel and the test hooks are passed on, so confirmation and cancellation act here as
  // they do for a file import.
  DataImportOptions import;
  import.force = options.force;
  import.cancel = options.cancel;
  import.atStep = options.atStep;
  import.beforeReplace = options.beforeReplace;
  return importSegmentBytes(std::string(got.body), url, kRefusal, source, import);
}

}  // namespace haoduan
