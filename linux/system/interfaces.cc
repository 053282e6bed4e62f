#include "linux/system/interfaces.h"

#include <linux/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "linux/system/real_system.h"
#include "linux/system/unique_fd.h"

namespace dorvane {
namespace {

constexpr size_t kIpv4Length = 4;
constexpr size_t kIpv6Length = 16;
constexpr size_t kReceiveBuffer = 65536;

bool SendLinkDumpRequest(int fd) {
  struct {
    nlmsghdr header;
    ifinfomsg body;
  } request;
  std::memset(&request, 0, sizeof request);
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
  request.header.nlmsg_type = RTM_GETLINK;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.body.ifi_family = AF_UNSPEC;
  sockaddr_nl kernel;
  std::memset(&kernel, 0, sizeof kernel);
  kernel.nl_family = AF_NETLINK;
  for (;;) {
    ssize_t n =
        ::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel);
    if (n >= 0) return n == static_cast<ssize_t>(request.header.nlmsg_len);
    if (errno != EINTR) return false;
  }
}

Interface ParseLink(const nlmsghdr* message) {
  const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(message));
  Interface link;
  std::string address;
  int remaining = static_cast<int>(IFLA_PAYLOAD(message));
  for (const rtattr* attr = IFLA_RTA(info); RTA_OK(attr, remaining); attr = RTA_NEXT(attr, remaining)) {
    const char* data = static_cast<const char*>(RTA_DATA(attr));
    size_t length = RTA_PAYLOAD(attr);
    if (attr->rta_type == IFLA_IFNAME) link.name.assign(data, strnlen(data, length));
    if (attr->rta_type == IFLA_ADDRESS) address.assign(data, length);
  }
  link.hardwareAddress = LinkHardwareAddress(info->ifi_type, address);
  return link;
}

// Reads replies until the dump's end; false on any error, which fails the whole enumeration.
bool ReadLinkDump(int fd, std::vector<Interface>* interfaces) {
  // On the stack, whose pages stay mapped: a heap buffer was zeroed and faulted in afresh for every
  // enumeration, a third of a pass's own instructions.
  alignas(nlmsghdr) char buffer[kReceiveBuffer];
  for (;;) {
    // MSG_TRUNC makes recv give a datagram's full length, so a cut one is noticed.
    ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_TRUNC);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || static_cast<size_t>(n) > sizeof buffer) return false;
    int remaining = static_cast<int>(n);
    for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(message, remaining);
         message = NLMSG_NEXT(message, remaining)) {
      if (message->nlmsg_type == NLMSG_DONE) return true;
      if (message->nlmsg_type == NLMSG_ERROR) return false;
      if (message->nlmsg_type == RTM_NEWLINK) interfaces->push_back(ParseLink(message));
    }
  }
}

}  // namespace

std::string LinkHardwareAddress(unsigned type, std::string_view address) {
  if (address.size() == kIpv4Length && (type == ARPHRD_TUNNEL || type == ARPHRD_SIT || type == ARPHRD_IPGRE)) {
    return "";
  }
  if (address.size() == kIpv6Length && (type == ARPHRD_TUNNEL6 || type == ARPHRD_IP6GRE)) return "";
  for (char byte : address) {
    if (byte != 0) return std::string(address);
  }
  return "";  // the loopback link, among others, has only zeros
}

// The kernel's link list over netlink, in the order the kernel dumps it.
bool RealSystem::ListInterfaces(std::vector<Interface>* interfaces) {
  interfaces->clear();
  UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!socket) return false;
  if (!SendLinkDumpRequest(socket.get())) return false;
  std::vector<Interface> links;
  if (!ReadLinkDump(socket.get(), &links)) return false;
  *interfaces = std::move(links);
  return true;
}

}  // namespace dorvane
