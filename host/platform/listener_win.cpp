#include "platform/listener.h"

#include <winsock2.h>

namespace host::platform {

std::error_code prepareListener(boost::asio::ip::tcp::acceptor& acceptor) {
  // Windows lets a socket with SO_REUSEADDR take over a port that another
  // program listens on; claim it exclusively instead, so a second instance
  // finds the port taken and opens its window on the first.
  BOOL exclusive = TRUE;
  ::setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
  return {};
}

}  // namespace host::platform
