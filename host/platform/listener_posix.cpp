#include "platform/listener.h"

#include <fcntl.h>

namespace host::platform {

std::error_code prepareListener(boost::asio::ip::tcp::acceptor& acceptor) {
  ::fcntl(acceptor.native_handle(), F_SETFD, FD_CLOEXEC);
  // Lets a restarted host take the port while old connections linger in
  // TIME_WAIT; a live listener on the port still makes bind fail.
  boost::system::error_code ec;
  acceptor.set_option(boost::asio::socket_base::reuse_address(true), ec);
  return ec;
}

}  // namespace host::platform
