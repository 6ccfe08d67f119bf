// localdnsresponder.cpp - just enough DNS: one question in, header + question (+ one A record) out.
#include <winsock2.h>

#include "localdnsresponder.h"

namespace {

// Reads the question name starting at offset 12; returns its dotted text and moves pos past it.
bool read_name(const std::string& msg, size_t& pos, std::string* name) {
  while (pos < msg.size()) {
    const unsigned char len = (unsigned char)msg[pos++];
    if (len == 0) return true;
    if (len > 63 || pos + len > msg.size()) return false;
    if (!name->empty()) *name += '.';
    name->append(msg, pos, len);
    pos += len;
  }
  return false;
}

}  // namespace

LocalDnsResponder::LocalDnsResponder(Answer answer)
    : answer_(answer), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  socket_ = BindLoopback(SOCK_DGRAM, &port_);
  thread_ = std::thread([this] { Serve(); });
}

LocalDnsResponder::~LocalDnsResponder() {
  SetEvent(stop_.get());
  thread_.join();
  closesocket((SOCKET)socket_);
}

std::string LocalDnsResponder::Address() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> LocalDnsResponder::Questions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return questions_;
}

void LocalDnsResponder::Serve() {
  while (WaitForSingleObject(stop_.get(), 0) == WAIT_TIMEOUT) {
    if (!SocketReadable(socket_)) continue;
    char buffer[512];
    sockaddr_in from = {};
    int fromLen = sizeof from;
    const int n = recvfrom((SOCKET)socket_, buffer, sizeof buffer, 0, (sockaddr*)&from, &fromLen);
    if (n < 12) continue;
    const std::string reply = Reply(std::string(buffer, n));
    if (!reply.empty()) sendto((SOCKET)socket_, reply.data(), (int)reply.size(), 0, (sockaddr*)&from, fromLen);
  }
}

std::string LocalDnsResponder::Reply(const std::string& query) {
  size_t pos = 12;
  std::string name;
  if (!read_name(query, pos, &name) || pos + 4 > query.size()) return {};
  const bool typeA = query[pos] == 0 && query[pos + 1] == 1;
  pos += 4;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    questions_.push_back(name);
  }
  const bool answer = answer_ == Answer::Loopback && typeA;
  std::string r = query.substr(0, pos);  // id, flags, counts and the question, then patched
  r[2] = (char)(0x80 | (query[2] & 0x79));  // response, same opcode, recursion desired copied
  r[3] = (char)(0x80 | (answer_ == Answer::NameError ? 3 : 0));  // recursion available, rcode
  r[4] = 0, r[5] = 1;                                  // one question
  r[6] = 0, r[7] = answer ? 1 : 0;                     // answers
  r[8] = r[9] = r[10] = r[11] = 0;                     // no authority, no additional records
  if (answer) {
    const unsigned char rr[] = {0xC0, 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 1};
    r.append((const char*)rr, sizeof rr);
  }
  return r;
}
