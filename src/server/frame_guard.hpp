// A stream layer under a server-side WebSocket that watches the frame headers
// going by and fails the read that would deliver a frame larger than the limit.
// Beast only limits whole messages; the frame limit is enforced here before a
// single byte of such a frame reaches it.
#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/compose.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace brevalon::server::web {

// Passes reads and writes on to the next layer while following the frame boundaries in the
// received bytes. A read completes through inspect(), which carries its position from chunk to
// chunk, since headers and payloads may be split anywhere. When a header announces too large a
// payload, the bytes before it are still delivered, and every later read fails. Reads must not
// overlap, because they share this position, and the guard must outlive a pending read.
template <class NextLayer>
class FrameGuard {
 public:
  using executor_type = NextLayer::executor_type;
  using next_layer_type = NextLayer;

  FrameGuard(NextLayer&& next, std::uint64_t max_frame) : next_(std::move(next)), max_frame_(max_frame) {}

  executor_type get_executor() noexcept { return next_.get_executor(); }
  NextLayer& next_layer() noexcept { return next_; }
  const NextLayer& next_layer() const noexcept { return next_; }

  template <class MutableBufferSequence, class ReadHandler>
  auto async_read_some(const MutableBufferSequence& buffers, ReadHandler&& handler) {
    return boost::asio::async_compose<ReadHandler, void(boost::beast::error_code, std::size_t)>(
        ReadOp<MutableBufferSequence>{*this, buffers}, handler, next_);
  }

  template <class ConstBufferSequence, class WriteHandler>
  auto async_write_some(const ConstBufferSequence& buffers, WriteHandler&& handler) {
    return next_.async_write_some(buffers, std::forward<WriteHandler>(handler));
  }

  // Exposed for tests: feeds n received bytes through the header watcher and
  // returns how many of them may be delivered.
  template <class ConstBufferSequence>
  std::size_t inspect(const ConstBufferSequence& buffers, std::size_t n) {
    std::size_t offset = 0;  // within this chunk
    // Where the current header began, valid only if it began in this chunk. Bytes of a header
    // begun in an earlier chunk have already been delivered and cannot be held back.
    std::size_t header_start = 0;
    bool header_in_chunk = false;
    for (auto it = boost::asio::buffer_sequence_begin(buffers);
         it != boost::asio::buffer_sequence_end(buffers) && offset < n; ++it) {
      boost::asio::const_buffer b = *it;
      const auto* p = static_cast<const unsigned char*>(b.data());
      std::size_t len = std::min(b.size(), n - offset);
      std::size_t i = 0;
      while (i < len) {
        if (payload_left_ > 0) {
          // The minimum is taken in 64 bits, so a payload count too large for size_t is not cut
          // before the comparison; the result never exceeds the chunk.
          const std::size_t skip = static_cast<std::size_t>(std::min<std::uint64_t>(payload_left_, len - i));
          payload_left_ -= skip;
          i += skip;
          continue;
        }
        if (hdr_len_ == 0) {
          header_start = offset + i;
          header_in_chunk = true;
        }
        hdr_[hdr_len_++] = p[i++];
        if (hdr_len_ < 2) continue;
        const unsigned len7 = hdr_[1] & 0x7f;
        // Two fixed bytes, the extended length and a 4-byte mask key if the top bit is set. A
        // second byte of FE gives 126 and a mask: 2 + 2 + 4 = 8. The largest sum, 2 + 8 + 4 = 14,
        // is the size of hdr_.
        const std::size_t need = 2 + (len7 == 126 ? 2 : len7 == 127 ? 8 : 0) + ((hdr_[1] & 0x80) ? 4 : 0);
        if (hdr_len_ < need) continue;
        std::uint64_t payload = len7;
        // Extended lengths are big-endian: the bytes 01 00 mean 256.
        if (len7 == 126) payload = (std::uint64_t{hdr_[2]} << 8) | hdr_[3];
        if (len7 == 127) {
          payload = 0;
          for (int k = 2; k < 10; ++k) payload = (payload << 8) | hdr_[k];
        }
        hdr_len_ = 0;
        if (payload > max_frame_) {
          tripped_ = true;
          // Deliver what precedes the header; its frames are complete.
          return header_in_chunk ? header_start : 0;
        }
        // An empty payload leaves 0 here, so the next byte starts a new header.
        payload_left_ = payload;
      }
      offset += len;
    }
    return n;
  }

  bool tripped() const { return tripped_; }

 private:
  template <class Buffers>
  struct ReadOp {
    FrameGuard& g;
    Buffers buffers;
    int state = 0;

    template <class Self>
    void operator()(Self& self, boost::beast::error_code ec = {}, std::size_t n = 0) {
      switch (state) {
        case 0:
          if (g.tripped_) {
            state = 2;
            // Posted, so that the handler does not run inside the call that started the read. The
            // operation resumes in state 2 and reports the error there.
            boost::asio::post(g.next_.get_executor(), std::move(self));
            return;
          }
          state = 1;
          g.next_.async_read_some(buffers, std::move(self));
          return;
        case 1: {
          const std::size_t deliver = g.inspect(buffers, n);
          // Zero bytes alone are no limit error: a failed or ended read also gives 0 and keeps its
          // own error code below. If earlier bytes can be delivered, the limit error waits for the
          // next read.
          if (deliver == 0 && g.tripped_) {
            self.complete(boost::beast::websocket::error::message_too_big, 0);
            return;
          }
          self.complete(ec, deliver);
          return;
        }
        default: self.complete(boost::beast::websocket::error::message_too_big, 0);
      }
    }
  };

  NextLayer next_;
  std::uint64_t max_frame_;
  // Payload bytes still to pass before the next header; while it is above zero, hdr_len_ is 0.
  std::uint64_t payload_left_ = 0;
  unsigned char hdr_[14] = {};
  std::size_t hdr_len_ = 0;
  bool tripped_ = false;
};

// Beast finds this overload by the argument's type when it closes the connection. It hands the
// work to the wrapped layer, with Beast's own overloads made visible for the call.
template <class NextLayer>
void teardown(boost::beast::role_type role, FrameGuard<NextLayer>& stream, boost::beast::error_code& ec) {
  using boost::beast::websocket::teardown;
  teardown(role, stream.next_layer(), ec);
}

template <class NextLayer, class TeardownHandler>
void async_teardown(boost::beast::role_type role, FrameGuard<NextLayer>& stream, TeardownHandler&& handler) {
  using boost::beast::websocket::async_teardown;
  async_teardown(role, stream.next_layer(), std::forward<TeardownHandler>(handler));
}

}  // namespace brevalon::server::web
