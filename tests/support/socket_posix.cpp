#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "support/socket_compat.h"

namespace haoduan::test::net {

Socket listenOn127(int backlog, int* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      (backlog >= 0 && listen(fd, backlog) != 0) ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  *port = ntohs(addr.sin_port);
  return fd;
}

Socket acceptFrom(Socket listener) {
  const int fd =
      accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  return fd < 0 ? kNoSocket : fd;
}

void closeSocket(Socket s) {
  if (s >= 0) close(static_cast<int>(s));
}

void shutdownBoth(Socket s) {
  shutdown(static_cast<int>(s), SHUT_RDWR);
}

void makeWakePair(Socket* watch, Socket* signal) {
  int wake[2];
  if (pipe2(wake, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  *watch = wake[0];
  *signal = wake[1];
}

void signalWake(Socket signal) {
  const char byte = 'x';
  while (write(static_cast<int>(signal), &byte, 1) < 0 && errno == EINTR) {
  }
}

void closeWakePair(Socket watch, Socket signal) {
  closeSocket(watch);
  closeSocket(signal);
}

int pollAll(PollItem* items, int count, int timeoutMs) {
  std::vector<pollfd> fds(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    fds[i].fd = static_cast<int>(items[i].socket);
    fds[i].events = static_cast<short>(((items[i].events & kReadable) ? POLLIN : 0) |
                                       ((items[i].events & kWritable) ? POLLOUT : 0));
  }
  int n;
  while ((n = poll(fds.data(), static_cast<nfds_t>(count), timeoutMs)) < 0 && errno == EINTR) {
  }
  for (int i = 0; i < count; ++i) {
    const short r = fds[i].revents;
    items[i].revents = static_cast<short>(((r & (POLLIN | POLLHUP | POLLERR)) ? kReadable : 0) |
                                          ((r & POLLOUT) ? kWritable : 0));
  }
  return n;
}

long sendSome(Socket s, const char* bytes, size_t n) {
  const ssize_t r = send(static_cast<int>(s), bytes, n, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (r >= 0) return static_cast<long>(r);
  return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ? kAgain : kFailed;
}

long recvSome(Socket s, char* bytes, size_t n) {
  const ssize_t r = recv(static_cast<int>(s), bytes, n, MSG_DONTWAIT);
  if (r >= 0) return static_cast<long>(r);
  return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ? kAgain : kFailed;
}

int connectStart(int port, Socket* s) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  *s = fd;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return 0;
  return errno == EINPROGRESS ? 1 : -1;
}

}  // namespace haoduan::test::net
