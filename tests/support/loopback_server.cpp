#include "support/loopback_server.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "support/socket_compat.h"

namespace haoduan::test {
namespace {

std::string loopbackUrl(int port, std::string_view path) {
  return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
}

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// Splits "Name: value" lines; a line without a colon has no name.
bool headerNamed(const std::string& line, std::string_view name, std::string* value) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos || !sameName(std::string_view(line).substr(0, colon), name)) {
    return false;
  }
  if (value) *value = trimmed(std::string_view(line).substr(colon + 1));
  return true;
}

const char* reasonFor(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

}  // namespace

net::Socket listenOnTestPort(int backlog, int* port) {
  // A refused port stays taken until a good one is found, so the kernel
  // cannot hand it out again.
  std::vector<net::Socket> refused;
  net::Socket fd = net::kNoSocket;
  try {
    for (;;) {
      fd = net::listenOn127(backlog, port);
      const std::string number = std::to_string(*port);
      if (number.find("170") == std::string::npos && number.find("171") == std::string::npos) break;
      refused.push_back(fd);
    }
  } catch (...) {
    for (net::Socket s : refused) net::closeSocket(s);
    throw;
  }
  for (net::Socket s : refused) net::closeSocket(s);
  return fd;
}

std::string ReceivedRequest::header(std::string_view name) const {
  std::string value;
  for (const std::string& line : headerLines) {
    if (headerNamed(line, name, &value)) return value;
  }
  return std::string();
}

int ReceivedRequest::headerCount(std::string_view name) const {
  return static_cast<int>(
      std::count_if(headerLines.begin(), headerLines.end(),
                    [&](const std::string& line) { return headerNamed(line, name, nullptr); }));
}

Reply Reply::http(int status, std::string_view body, const std::vector<std::string>& headerLines) {
  std::string bytes = "HTTP/1.1 " + std::to_string(status) + " " + reasonFor(status) + "\r\n";
  for (const std::string& line : headerLines) bytes += line + "\r\n";
  bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  bytes += body;
  return raw(std::move(bytes));
}

Reply Reply::chunked(const std::vector<std::string>& chunks,
                     const std::vector<std::string>& headerLines) {
  Reply reply;
  std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n";
  for (const std::string& line : headerLines) head += line + "\r\n";
  reply.pieces.push_back(head + "\r\n");
  char size[32];
  for (const std::string& chunk : chunks) {
    if (chunk.empty()) continue;  // an empty chunk would end the body
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    reply.pieces.push_back(size + chunk + "\r\n");
  }
  reply.pieces.push_back("0\r\n\r\n");
  return reply;
}

Reply Reply::raw(std::string bytes, After after) {
  Reply reply;
  reply.pieces.push_back(std::move(bytes));
  reply.after = after;
  return reply;
}

Reply Reply::silence() {
  Reply reply;
  reply.after = After::Stall;
  return reply;
}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
  listenFd_ = listenOnTestPort(64, &port_);
  try {
    net::makeWakePair(&wakeRead_, &wakeWrite_);
  } catch (...) {
    net::closeSocket(listenFd_);
    throw;
  }
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

LoopbackServer::LoopbackServer(std::vector<Reply> script, ScriptScope scope)
    : LoopbackServer(Handler()) {
  // The accept thread reads these only under the lock, after a request arrived.
  std::lock_guard<std::mutex> lock(mutex_);
  script_ = std::move(script);
  scope_ = scope;
}

LoopbackServer::~LoopbackServer() {
  stop();
}

std::string LoopbackServer::url(std::string_view path) const {
  return loopbackUrl(port_, path);
}

std::string LoopbackServer::hostPort() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::vector<ReceivedRequest> LoopbackServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

int LoopbackServer::requestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(requests_.size());
}

int LoopbackServer::connectionCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

bool LoopbackServer::waitForRequests(int n, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return static_cast<int>(requests_.size()) >= n; });
}

void LoopbackServer::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  changed_.notify_all();
  // The wake pair is never drained, so every poll that watches it wakes from now on.
  net::signalWake(wakeWrite_);
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    threads.swap(connectionThreads_);
  }
  for (std::thread& t : threads) t.join();
  for (net::Socket fd : connectionFds_) net::closeSocket(fd);
  connectionFds_.clear();
  net::closeSocket(listenFd_);
  net::closeWakePair(wakeRead_, wakeWrite_);
}

void LoopbackServer::acceptLoop() {
  for (;;) {
    net::PollItem fds[2] = {{listenFd_, net::kReadable, 0}, {wakeRead_, net::kReadable, 0}};
    if (net::pollAll(fds, 2, -1) < 0) return;
    if (fds[1].revents) return;
    if (!(fds[0].revents & net::kReadable)) continue;
    const net::Socket fd = net::acceptFrom(listenFd_);
    if (fd == net::kNoSocket) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
      net::closeSocket(fd);
      return;
    }
    const int index = connections_++;
    connectionFds_.push_back(fd);
    connectionThreads_.emplace_back([this, fd, index] { serve(fd, index); });
    changed_.notify_all();
  }
}

bool LoopbackServer::sleepFor(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (ms > 0)
    changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping_.load(); });
  return !stopping_;
}

bool LoopbackServer::writeAll(net::Socket fd, std::string_view bytes) {
  while (!bytes.empty()) {
    net::PollItem fds[2] = {{fd, net::kWritable, 0}, {wakeRead_, net::kReadable, 0}};
    if (net::pollAll(fds, 2, -1) < 0) return false;
    if (fds[1].revents) return false;
    const long n = net::sendSome(fd, bytes.data(), bytes.size());
    if (n == net::kAgain) continue;
    if (n < 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void LoopbackServer::holdOpen(net::Socket fd) {
  char scratch[4096];
  for (;;) {
    net::PollItem fds[2] = {{fd, net::kReadable, 0}, {wakeRead_, net::kReadable, 0}};
    if (net::pollAll(fds, 2, -1) < 0) return;
    if (fds[1].revents) return;
    const long n = net::recvSome(fd, scratch, sizeof scratch);
    if (n == 0 || n == net::kFailed) return;
  }
}

Reply LoopbackServer::replyFor(const ReceivedRequest& request) {
  if (handler_) return handler_(request);
  std::lock_guard<std::mutex> lock(mutex_);
  if (script_.empty()) return Reply::http(404);
  const int index = scope_ == ScriptScope::Server ? scriptNext_++ : request.indexOnConnection;
  return script_[std::min(static_cast<size_t>(index), script_.size() - 1)];
}

void LoopbackServer::serve(net::Socket fd, int connection) {
  std::string buffer;
  int index = 0;
  // Reads more bytes into buffer; false when the client left or the server stops.
  auto readMore = [&]() {
    char chunk[8192];
    for (;;) {
      net::PollItem fds[2] = {{fd, net::kReadable, 0}, {wakeRead_, net::kReadable, 0}};
      if (net::pollAll(fds, 2, -1) < 0) return false;
      if (fds[1].revents) return false;
      const long n = net::recvSome(fd, chunk, sizeof chunk);
      if (n > 0) {
        buffer.append(chunk, static_cast<size_t>(n));
        return true;
      }
      if (n != net::kAgain) return false;
    }
  };

  for (;;) {
    size_t headEnd;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (!readMore()) goto done;
    }
    {
      ReceivedRequest request;
      request.connection = connection;
      request.indexOnConnection = index++;
      const std::string head = buffer.substr(0, headEnd);
      size_t lineStart = 0;
      bool first = true;
      while (lineStart <= head.size()) {
        size_t lineEnd = head.find("\r\n", lineStart);
        if (lineEnd == std::string::npos) lineEnd = head.size();
        std::string line = head.substr(lineStart, lineEnd - lineStart);
        if (first) {
          request.requestLine = line;
          first = false;
        } else {
          request.headerLines.push_back(line);
        }
        lineStart = lineEnd + 2;
      }
      const size_t sp1 = request.requestLine.find(' ');
      const size_t sp2 = request.requestLine.find(' ', sp1 == std::string::npos ? 0 : sp1 + 1);
      request.method = request.requestLine.substr(0, sp1);
      if (sp1 != std::string::npos)
        request.target = request.requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
      const std::string length = request.header("Content-Length");
      const size_t bodyLength = length.empty() ? 0 : std::stoul(length);
      const size_t total = headEnd + 4 + bodyLength;
      while (buffer.size() < total) {
        if (!readMore()) goto done;
      }
      request.raw = buffer.substr(0, total);
      request.body = buffer.substr(headEnd + 4, bodyLength);
      buffer.erase(0, total);
      const bool clientCloses = sameName(request.header("Connection"), "close");
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
      }
      changed_.notify_all();

      const Reply reply = replyFor(request);
      if (!sleepFor(reply.delayMs)) goto done;
      for (size_t i = 0; i < reply.pieces.size(); ++i) {
        if (i > 0 && !sleepFor(reply.pieceDelayMs)) goto done;
        if (!writeAll(fd, reply.pieces[i])) goto done;
      }
      if (reply.after == Reply::After::Stall) {
        holdOpen(fd);
        goto done;
      }
      if (reply.after == Reply::After::Close || clientCloses) goto done;
    }
  }
done:
  // The descriptor itself is closed by stop(), after every thread has been
  // joined, so its number cannot be reused while another thread still sees it.
  net::shutdownBoth(fd);
}

// Set in the body: a member initialiser would run before port_'s own default
// and see it reset to 0.
RefusingPort::RefusingPort() {
  fd_ = listenOnTestPort(-1, &port_);
}

RefusingPort::~RefusingPort() {
  net::closeSocket(fd_);
}

std::string RefusingPort::url(std::string_view path) const {
  return loopbackUrl(port_, path);
}

UnansweredPort::UnansweredPort() {
  listenFd_ = listenOnTestPort(0, &port_);
  // Connect until one attempt hangs: from then on the queue is full and the
  // kernel drops every new handshake.
  for (int i = 0; i < 16; ++i) {
    net::Socket fd = net::kNoSocket;
    const int started = net::connectStart(port_, &fd);
    if (fd != net::kNoSocket) fillers_.push_back(fd);
    if (started == 0) continue;
    if (started < 0) break;
    net::PollItem p{fd, net::kWritable, 0};
    if (net::pollAll(&p, 1, 200) == 0) break;
  }
}

UnansweredPort::~UnansweredPort() {
  for (net::Socket fd : fillers_) net::closeSocket(fd);
  net::closeSocket(listenFd_);
}

std::string UnansweredPort::url(std::string_view path) const {
  return loopbackUrl(port_, path);
}

}  // namespace haoduan::test
