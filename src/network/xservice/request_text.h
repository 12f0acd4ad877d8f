#pragma once
// The text of a request, built in a buffer of the sending thread and written from it, so a
// request costs no allocation once the buffer has grown. A buffer grown by a rare large message
// is given back.

#include <json/value.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::internal {

class SendBuffer {
 public:
  SendBuffer() : text_(buffer()) { text_.clear(); }
  ~SendBuffer() {
    if (text_.capacity() > 64 * 1024) std::string().swap(text_);
  }
  SendBuffer(const SendBuffer&) = delete;
  SendBuffer& operator=(const SendBuffer&) = delete;
  std::string& text() noexcept { return text_; }
  const std::string& text() const noexcept { return text_; }

 private:
  static std::string& buffer() {
    thread_local std::string text;
    return text;
  }
  std::string& text_;
};

/// A new id from the process-wide counter.
std::uint64_t newRequestId() noexcept;

/// A one-key request of form `form` ('c', 'g', 's' or 'w') under a new id, framed, in the
/// sending thread's buffer.
class RequestText {
 public:
  RequestText(char form, const std::string& key, const Json::Value& value);
  std::string_view view() const noexcept { return buffer_.text(); }
  const std::uint64_t id;

 private:
  SendBuffer buffer_;
};

}  // namespace velmora::internal
