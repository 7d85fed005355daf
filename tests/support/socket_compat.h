// The few socket calls the loopback servers make, over POSIX sockets or
// Winsock: one implementation file per platform, so the servers themselves
// hold no platform code.
//
// Every socket this hands out is non-blocking once connected or accepted;
// the servers wait with pollAll before each read or write.
#pragma once

#include <cstddef>
#include <cstdint>

namespace haoduan::test::net {

using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;

inline constexpr short kReadable = 1;
inline constexpr short kWritable = 2;

struct PollItem {
  Socket socket;
  short events;   // kReadable, kWritable
  short revents;  // the events that came, or anything else that did (kReadable for an error)
};

// A TCP socket on 127.0.0.1 with a port the kernel picks; listening with that
// backlog unless it is negative. Throws std::runtime_error on failure.
Socket listenOn127(int backlog, int* port);
// The next connection of a listening socket, non-blocking; kNoSocket on failure.
Socket acceptFrom(Socket listener);
void closeSocket(Socket s);
// Ends both directions; the socket stays open until closeSocket.
void shutdownBoth(Socket s);

// A pair for waking pollers: watch becomes readable, for good, once
// signalWake(signal) was called.
void makeWakePair(Socket* watch, Socket* signal);
void signalWake(Socket signal);
void closeWakePair(Socket watch, Socket signal);

// Waits for any of the items (timeoutMs -1: for ever); interruptions are
// retried. The number of items with revents set, 0 on time-out, -1 on failure.
int pollAll(PollItem* items, int count, int timeoutMs);

// Non-blocking transfers: the bytes moved (> 0), 0 when the peer closed (recv),
// kAgain when nothing could move right now, kFailed on failure.
inline constexpr long kAgain = -1;
inline constexpr long kFailed = -2;
long sendSome(Socket s, const char* bytes, size_t n);
long recvSome(Socket s, char* bytes, size_t n);

// Starts a non-blocking connect to 127.0.0.1:port. 0: connected at once;
// 1: in progress (*s set either way); -1: failed.
int connectStart(int port, Socket* s);

}  // namespace haoduan::test::net
