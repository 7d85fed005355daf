#include "support/hostile_server.h"

#include <algorithm>

namespace haoduan::test {
namespace hostile {

Reply ok(std::string_view body) {
  return Reply::http(200, body);
}

Reply status(int code, std::string_view body, const std::vector<std::string>& headerLines) {
  return Reply::http(code, body, headerLines);
}

Reply retryAfter(int code, std::string_view value, std::string_view body) {
  return Reply::http(code, body, {"Retry-After: " + std::string(value)});
}

Reply drip(const Reply& reply, int bytesPerSecond) {
  std::string all;
  for (const std::string& piece : reply.pieces) all += piece;
  const int rate = std::max(bytesPerSecond, 1);
  const size_t step = rate <= 10 ? 1 : static_cast<size_t>(rate / 10);
  Reply out;
  out.delayMs = reply.delayMs;
  out.pieceDelayMs = rate <= 10 ? 1000 / rate : 100;
  out.after = reply.after;
  for (size_t at = 0; at < all.size(); at += step) out.pieces.push_back(all.substr(at, step));
  return out;
}

Reply stallAfterHeaders(size_t declaredLength) {
  return Reply::raw(
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(declaredLength) + "\r\n\r\n",
      Reply::After::Stall);
}

Reply cutShort(std::string_view sent, size_t declaredLength) {
  return Reply::raw("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(declaredLength) +
                        "\r\n\r\n" + std::string(sent),
                    Reply::After::Close);
}

Reply hugeLine(size_t bytes, std::string_view unit, std::string_view before,
               std::string_view after) {
  std::string body(before);
  body.reserve(bytes + unit.size() + after.size());
  if (unit.empty()) unit = "x";
  while (body.size() < bytes) body += unit;
  body += after;
  return Reply::http(200, body);
}

Reply garbage(std::string_view bytes) {
  return Reply::raw(std::string(bytes), Reply::After::Close);
}

Reply hangUp() {
  return Reply::raw(std::string(), Reply::After::Close);
}

Reply silence() {
  return Reply::silence();
}

std::vector<Reply> failFirst(int k, const Reply& failure, const Reply& success) {
  std::vector<Reply> sequence(static_cast<size_t>(std::max(k, 0)), failure);
  sequence.push_back(success);
  return sequence;
}

}  // namespace hostile

HostileServer::HostileServer()
    : fallback_(Reply::http(404, "not found")),
      server_(std::make_unique<LoopbackServer>(
          [this](const ReceivedRequest& request) { return replyFor(request); })) {}

void HostileServer::on(const std::string& target, Reply reply) {
  on(target, std::vector<Reply>{std::move(reply)});
}

void HostileServer::on(const std::string& target, std::vector<Reply> sequence) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (sequence.empty()) {
    sequences_.erase(target);
  } else {
    sequences_[target] = std::move(sequence);
  }
}

void HostileServer::fallback(Reply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  fallback_ = std::move(reply);
}

int HostileServer::requestsTo(std::string_view target) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = counts_.find(target);
  return it == counts_.end() ? 0 : it->second;
}

Reply HostileServer::replyFor(const ReceivedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int index = counts_[request.target]++;
  const auto it = sequences_.find(request.target);
  if (it == sequences_.end()) return fallback_;
  const std::vector<Reply>& sequence = it->second;
  return sequence[std::min(static_cast<size_t>(index), sequence.size() - 1)];
}

void serveHarvestThatWaits(HostileServer& site, int links) {
  site.on("/haoduan/hangzhou/", hostile::ok("<a href=\"/haoduan/130/hangzhou.htm\">130</a>\n"
                                            "<a href=\"/haoduan/139/hangzhou.htm\">139</a>\n"));
  std::string text;
  for (int i = 0; i < links; ++i) {
    text += "<a href=\"/haoduan/hangzhou/" + std::to_string(1300500 + i) + ".htm\">x</a>\n";
  }
  site.on("//haoduan/130/hangzhou.htm", hostile::ok(text));
  site.on("//haoduan/139/hangzhou.htm", hostile::silence());
}

}  // namespace haoduan::test
