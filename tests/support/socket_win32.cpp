#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#include <stdexcept>
#include <vector>

#include "support/socket_compat.h"

namespace haoduan::test::net {
namespace {

void startup() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
  });
}

SOCKET raw(Socket s) {
  return static_cast<SOCKET>(s);
}

void makeNonBlocking(SOCKET s) {
  u_long on = 1;
  ioctlsocket(s, FIONBIO, &on);
}

sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<u_short>(port));
  return addr;
}

}  // namespace

Socket listenOn127(int backlog, int* port) {
  startup();
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) throw std::runtime_error("socket failed");
  // Without it another program could bind the same port beside ours.
  BOOL exclusive = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
             sizeof exclusive);
  sockaddr_in addr = loopback(0);
  int len = sizeof addr;
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      (backlog >= 0 && listen(s, backlog) != 0) ||
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    closesocket(s);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  *port = ntohs(addr.sin_port);
  return static_cast<Socket>(s);
}

Socket acceptFrom(Socket listener) {
  const SOCKET s = accept(raw(listener), nullptr, nullptr);
  if (s == INVALID_SOCKET) return kNoSocket;
  makeNonBlocking(s);
  return static_cast<Socket>(s);
}

void closeSocket(Socket s) {
  if (s != kNoSocket) closesocket(raw(s));
}

void shutdownBoth(Socket s) {
  shutdown(raw(s), SD_BOTH);
}

void makeWakePair(Socket* watch, Socket* signal) {
  // Winsock polls sockets only: a connected pair on 127.0.0.1 stands in for a pipe.
  int port = 0;
  const Socket listener = listenOn127(1, &port);
  const SOCKET out = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr = loopback(port);
  if (out == INVALID_SOCKET || connect(out, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    closeSocket(listener);
    throw std::runtime_error("cannot make a wake pair");
  }
  const SOCKET in = accept(raw(listener), nullptr, nullptr);
  closeSocket(listener);
  if (in == INVALID_SOCKET) {
    closesocket(out);
    throw std::runtime_error("cannot make a wake pair");
  }
  *watch = static_cast<Socket>(in);
  *signal = static_cast<Socket>(out);
}

void signalWake(Socket signal) {
  const char byte = 'x';
  send(raw(signal), &byte, 1, 0);
}

void closeWakePair(Socket watch, Socket signal) {
  closeSocket(watch);
  closeSocket(signal);
}

int pollAll(PollItem* items, int count, int timeoutMs) {
  std::vector<WSAPOLLFD> fds(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    fds[i].fd = raw(items[i].socket);
    fds[i].events = static_cast<short>(((items[i].events & kReadable) ? POLLRDNORM : 0) |
                                       ((items[i].events & kWritable) ? POLLWRNORM : 0));
  }
  const int n = WSAPoll(fds.data(), static_cast<ULONG>(count), timeoutMs);
  for (int i = 0; i < count; ++i) {
    const short r = n < 0 ? 0 : fds[i].revents;
    items[i].revents =
        static_cast<short>(((r & (POLLRDNORM | POLLHUP | POLLERR | POLLNVAL)) ? kReadable : 0) |
                           ((r & POLLWRNORM) ? kWritable : 0));
  }
  return n < 0 ? -1 : n;
}

long sendSome(Socket s, const char* bytes, size_t n) {
  const int chunk = n > (1u << 30) ? (1 << 30) : static_cast<int>(n);
  const int r = send(raw(s), bytes, chunk, 0);
  if (r >= 0) return r;
  return WSAGetLastError() == WSAEWOULDBLOCK ? kAgain : kFailed;
}

long recvSome(Socket s, char* bytes, size_t n) {
  const int chunk = n > (1u << 30) ? (1 << 30) : static_cast<int>(n);
  const int r = recv(raw(s), bytes, chunk, 0);
  if (r >= 0) return r;
  return WSAGetLastError() == WSAEWOULDBLOCK ? kAgain : kFailed;
}

int connectStart(int port, Socket* s) {
  startup();
  const SOCKET c = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (c == INVALID_SOCKET) return -1;
  makeNonBlocking(c);
  *s = static_cast<Socket>(c);
  sockaddr_in addr = loopback(port);
  if (connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return 0;
  return WSAGetLastError() == WSAEWOULDBLOCK ? 1 : -1;
}

}  // namespace haoduan::test::net
