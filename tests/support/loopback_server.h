// An HTTP/1.1 server on 127.0.0.1 for tests, running on threads of its own.
//
// It listens on a port the kernel picks, reads each request off the wire,
// keeps its exact bytes, and answers with bytes the test chose: either a
// handler called per request, or a script of canned replies. A reply may be
// delayed, written in pieces with pauses, followed by silence (a stalled
// server) or by closing the connection (a reply cut short). Connections stay
// open for further requests unless a reply or the client says otherwise.
//
// Destruction (or stop()) ends every connection and joins every thread
// without waiting for clients, so a test never hangs on its server.
//
// Thread-safe: requests may arrive on many connections at once; the
// accessors may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/socket_compat.h"

namespace haoduan::test {

// A socket on 127.0.0.1, listening with that backlog unless it is negative
// (net::listenOn127), on a port the kernel picks whose number holds neither
// "170" nor "171": the harvester skips every page whose address holds either,
// so a site on such a port would lose its prefix pages. Every server and port
// of the test support takes its port here. Throws std::runtime_error.
net::Socket listenOnTestPort(int backlog, int* port);

// One request as it arrived.
struct ReceivedRequest {
  std::string raw;                       // every byte: request line, headers, blank line, body
  std::string requestLine;               // without its CR LF
  std::string method;                    // first word of the request line
  std::string target;                    // second word, as sent
  std::vector<std::string> headerLines;  // in order, each without its CR LF
  std::string body;                      // as framed by Content-Length
  int connection = 0;                    // 0-based, in order of acceptance
  int indexOnConnection = 0;             // 0-based

  // Value of the first header of that name (any letter case), trimmed; empty
  // when there is none.
  std::string header(std::string_view name) const;
  // How many header lines carry that name (any letter case).
  int headerCount(std::string_view name) const;
};

// What the server does for one request.
struct Reply {
  enum class After {
    KeepAlive,  // wait for the next request on the connection
    Close,      // close the connection (after a short body: a reply cut short)
    Stall,      // write nothing more and keep the connection open until the client leaves
  };
  std::vector<std::string> pieces;  // written in order, one write each
  int delayMs = 0;                  // pause before the first piece
  int pieceDelayMs = 0;             // pause between pieces
  After after = After::KeepAlive;

  // "HTTP/1.1 <status> <reason>", the given header lines, a Content-Length
  // for body, a blank line and the body, as one piece.
  static Reply http(int status, std::string_view body = {},
                    const std::vector<std::string>& headerLines = {});
  // A 200 response whose body is sent with chunked transfer coding, one chunk
  // per piece of chunks, each its own write.
  static Reply chunked(const std::vector<std::string>& chunks,
                       const std::vector<std::string>& headerLines = {});
  // Exactly these bytes.
  static Reply raw(std::string bytes, After after = After::KeepAlive);
  // Nothing at all; the connection stays open and silent.
  static Reply silence();
};

class LoopbackServer {
 public:
  using Handler = std::function<Reply(const ReceivedRequest&)>;
  enum class ScriptScope {
    Server,      // the n-th request to the server gets the n-th reply
    Connection,  // the n-th request on each connection gets the n-th reply
  };

  explicit LoopbackServer(Handler handler);
  // Once the script is used up its last reply answers every further request.
  explicit LoopbackServer(std::vector<Reply> script, ScriptScope scope = ScriptScope::Server);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by path.
  std::string url(std::string_view path = "/") const;
  // "127.0.0.1:<port>", as a proxy address.
  std::string hostPort() const;

  std::vector<ReceivedRequest> requests() const;
  int requestCount() const;
  int connectionCount() const;
  // True once at least n requests have arrived; false after timeout.
  bool waitForRequests(int n, std::chrono::milliseconds timeout) const;

  // Ends every connection and joins every thread; idempotent.
  void stop();

 private:
  void acceptLoop();
  void serve(net::Socket fd, int connection);
  Reply replyFor(const ReceivedRequest& request);
  bool sleepFor(int ms);  // false when stopping
  bool writeAll(net::Socket fd, std::string_view bytes);
  void holdOpen(net::Socket fd);

  Handler handler_;
  std::vector<Reply> script_;
  ScriptScope scope_ = ScriptScope::Server;
  net::Socket listenFd_ = net::kNoSocket;
  net::Socket wakeRead_ = net::kNoSocket;
  net::Socket wakeWrite_ = net::kNoSocket;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::thread> connectionThreads_;
  std::vector<net::Socket> connectionFds_;
  std::vector<ReceivedRequest> requests_;
  int connections_ = 0;
  int scriptNext_ = 0;
};

// A port on 127.0.0.1 that is taken but where nothing listens: every
// connect is refused at once. Released on destruction.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by path: an address nobody answers.
  std::string url(std::string_view path = "/") const;

 private:
  net::Socket fd_ = net::kNoSocket;
  int port_ = 0;
};

// A listening socket on 127.0.0.1 that never accepts, with its backlog filled,
// so a further connect gets no answer at all (a black hole for connect
// time-outs). Closed on destruction.
class UnansweredPort {
 public:
  UnansweredPort();
  ~UnansweredPort();
  UnansweredPort(const UnansweredPort&) = delete;
  UnansweredPort& operator=(const UnansweredPort&) = delete;
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by path: an address whose connect hangs.
  std::string url(std::string_view path = "/") const;

 private:
  net::Socket listenFd_ = net::kNoSocket;
  std::vector<net::Socket> fillers_;
  int port_ = 0;
};

}  // namespace haoduan::test
