/*
 * Runs the external nghttpd program as a child process for as long as one object lives. The
 * constructor picks a port, forks, executes the program and then polls until a TCP connection
 * succeeds, so a caller that gets an object can connect at once. The destructor ends and reaps the
 * child through the pid kept from the fork.
 */
#include "nghttpd_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace velorn::testing {

namespace {

// The port is left at 0 in the bind, so the kernel picks an unused one and getsockname reads it
// back; the socket is closed so that nghttpd can bind the number itself.
std::uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

bool accepts_connections(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

NghttpdServer::NghttpdServer(const std::filesystem::path& document_root, const TlsIdentity& identity)
    : port_(free_port()) {
  std::string address = "--address=127.0.0.1";
  std::string root = "--htdocs=" + document_root.string();
  std::string port = std::to_string(port_);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::execlp("nghttpd", "nghttpd", address.c_str(), root.c_str(), port.c_str(), identity.key_file.c_str(),
             identity.certificate_file.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Up to 200 tries 25 ms apart give the child about five seconds to listen. A child that has
  // already ended, such as one leaving with 127 because execlp failed, is noticed by the
  // non-blocking waitpid and reported without using up the wait.
  for (int i = 0; i < 200; ++i) {
    if (accepts_connections(port_)) return;
    int status;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("nghttpd exited at start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  throw std::runtime_error("nghttpd did not start listening");
}

NghttpdServer::~NghttpdServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string NghttpdServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace velorn::testing
