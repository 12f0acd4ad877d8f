#include <velmora/error.h>

#include <asio/error.hpp>

#include <cstring>
#include <optional>

#include "common/frame_inline.h"
#include "common/globals.h"
#include "common/json_read.h"
#include "common/logging.h"
#include "common/reply_read.h"
#include "network/xservice/json_text.h"
#include "network/xservice/request_text.h"
#include "network/xservice/xservice.h"

namespace velmora::internal {

std::atomic<std::uint64_t> nextRequestId{1};

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadlineAfter(std::chrono::nanoseconds timeout) {
  const auto now = Clock::now();
  if (timeout <= std::chrono::nanoseconds::zero()) return now;
  // Far enough for any caller, near enough that no clock arithmetic overflows.
  constexpr std::chrono::hours kLongest(24 * 365 * 100);
  if (timeout >= kLongest) return now + kLongest;
  return now + std::chrono::duration_cast<Clock::duration>(timeout);
}

// {"<form>":{key:value}...: the start of a one-key request of the forms ordered before "id".
void appendBody(std::string& out, const std::string& key, const Json::Value& value) {
  out.push_back('{');
  appendJsonString(out, key);
  out.push_back(':');
  appendJson(out, value);
  out.push_back('}');
}

// Forms whose member sorts before "id" ("c", "g") lead; the others ("s", "w") follow it.
void writeRequest(std::string& out, char form, const std::string& key, const Json::Value& value, std::uint64_t id) {
  if (form < 'i') {
    out += "{\"";
    out.push_back(form);
    out += "\":";
    appendBody(out, key, value);
    out += ",\"id\":";
    appendUnsigned(out, id);
    out.push_back('}');
  } else {
    out += "{\"id\":";
    appendUnsigned(out, id);
    out += ",\"";
    out.push_back(form);
    out += "\":";
    appendBody(out, key, value);
    out.push_back('}');
  }
  out.push_back('\r');
}

}  // namespace

std::uint64_t newRequestId() noexcept { return nextRequestId.fetch_add(1, std::memory_order_relaxed); }

RequestText::RequestText(char form, const std::string& key, const Json::Value& value) : id(newRequestId()) {
  writeRequest(buffer_.text(), form, key, value, id);
}

std::error_code XService::request(std::string_view text, std::uint64_t id, Json::Value* reply,
                                  std::chrono::nanoseconds timeout, const ReplyWaiters::Pick* pick) {
  // The controller reads lines of at most this length, as the link does; a longer one would
  // break its framing rather than be refused.
  if (text.size() > DelimiterFramer::kDefaultCap) return makeErrorCode(259);
  const auto deadline = deadlineAfter(timeout);
  // Registered before the bytes leave, so the reply cannot come before anyone waits for it.
  std::optional<ReplyWaiters::Ticket> ticket;
  if (reply != nullptr) {
    ticket.emplace(waiters_, id);
    // Most replies give the value without being built whole (the whole form object is taken
    // from the built reply).
    if (pick != nullptr && !pick->key.empty()) ticket->pickOnly(pick);
    // Reading before the request leaves: a fast reply then never wakes the I/O thread.
    ticket->readFromNow();
  }
  std::uint64_t number = 0;
  std::uint64_t connection = 0;
  std::uint64_t end = 0;
  // What the link has read so far: unchanged at a time-out, the controller sent nothing at all
  // meanwhile (read once, no system call).
  const std::uint64_t readBefore = client_.receivedReads();
  switch (client_.send(text, &number, &connection, &end)) {
    case TcpClient::Posted::queued:
      break;
    case TcpClient::Posted::notConnected:
      return makeErrorCode(256);
    case TcpClient::Posted::full:
      // The link is up; only the controller reads too slowly. A lost link's code would send
      // callers that reconnect on it into churn against a controller that is still there.
      noteRefused(text.size());
      timeouts_.fetch_add(1, std::memory_order_relaxed);
      return makeErrorCode(263);
  }
  if (!ticket) return makeErrorCode(0);
  if (fileLinkDue_.load(std::memory_order_relaxed)) launchDueFileLink();
  const std::error_code ec = ticket->wait(*reply, deadline);
  if (ec == makeErrorCode(263)) {
    timeouts_.fetch_add(1, std::memory_order_relaxed);
    const auto sent = timeout > std::chrono::nanoseconds::zero()
                          ? deadline - std::chrono::duration_cast<Clock::duration>(timeout)
                          : deadline;
    gaveUp(number, connection, end, readBefore, sent);
  }
  if (ec || pick == nullptr || ticket->picked()) return ec;
  Json::Value* found = replyPart(*reply, *pick);
  if (found == nullptr) return makeErrorCode(257);
  Json::Value part(std::move(*found));
  reply->swap(part);
  return ec;
}

// A request told 263 must never reach the controller later: still queued, it is taken back;
// left but not wholly acknowledged (a cable pulled, a controller that stopped reading), its
// connection is ended so that the system discards it. Requests the controller took that keep
// going unanswered while nothing at all is read from the link for the liveness bound show a
// controller that acknowledges but no longer answers: the link is lost as well.
void XService::gaveUp(std::uint64_t number, std::uint64_t connection, std::uint64_t end, std::uint64_t readBefore,
                      Clock::time_point sent) noexcept {
  if (client_.giveUp(number, connection, end) != TcpClient::GaveUp::delivered) return;
  const std::uint64_t readNow = client_.receivedReads();
  if (readNow != readBefore) return;
  {
    std::lock_guard<std::mutex> lock(silenceMutex_);
    // The same read count as at the last silent time-out: nothing came between.
    if (silentAt_ != readNow) {
      silentAt_ = readNow;
      silentSince_ = sent;
      return;
    }
    if (Clock::now() - silentSince_ < options_.liveness) return;
    silentAt_ = kNoSilence;
  }
  client_.drop(asio::error::timed_out);
}

// The controller has stopped reading: the link takes no more than its bound.
void XService::noteRefused(std::size_t bytes) noexcept {
  try {
    std::lock_guard<std::mutex> lock(dropMutex_);
    ++refusedSinceLog_;
    const auto now = Clock::now();
    if (now - lastFullLog_ >= std::chrono::seconds(1)) {
      lastFullLog_ = now;
      globalLogger()->warn(
          "uid: {} | xService {}:{} holds as much unsent as it may; {} request(s) refused ({} bytes "
          "the last)",
          logUid, host_, port_, refusedSinceLog_, bytes);
      refusedSinceLog_ = 0;
    }
  } catch (...) {
  }
}

// The replies are the callers' own copies, so their values may be taken.
Json::Value* XService::replyPart(Json::Value& reply, const ReplyWaiters::Pick& pick) {
  if (!reply.isObject()) return nullptr;
  const Json::Value* body = reply.find(pick.form.data(), pick.form.data() + pick.form.size());
  if (body == nullptr || !body->isObject()) return nullptr;
  if (pick.key.empty()) return const_cast<Json::Value*>(body);
  return const_cast<Json::Value*>(body->find(pick.key.data(), pick.key.data() + pick.key.size()));
}

void XService::request(Json::Value& request, Json::Value& reply, std::error_code& ec,
                       std::chrono::nanoseconds timeout) {
  ec = makeErrorCode(0);
  if (!request.isObject() && !request.isNull()) {
    ec = makeErrorCode(259);
    return;
  }
  const std::uint64_t id = newRequestId();
  request["id"] = Json::UInt64(id);
  SendBuffer text;
  appendJson(text.text(), request);
  text.text().push_back('\r');
  ec = this->request(text.text(), id, &reply, timeout);
}

bool XService::sendJson(const Json::Value& message) {
  SendBuffer text;
  appendJson(text.text(), message);
  text.text().push_back('\r');
  return !request(text.text(), 0, nullptr, std::chrono::nanoseconds::zero());
}

// The one-key forms: the reply's value for the key lands in the caller's output only when the
// request succeeded.

void XService::sendCommand(const std::string& key, const Json::Value& value, Json::Value& result, std::error_code& ec,
                           std::chrono::nanoseconds timeout) {
  const RequestText text('c', key, value);
  const ReplyWaiters::Pick pick{"c", key};
  Json::Value found;
  ec = request(text.view(), text.id, &found, timeout, &pick);
  if (!ec) result.swap(found);
}

void XService::getValue(const std::string& key, Json::Value& value, std::error_code& ec) {
  // The parameter is written out before the reply may replace it, and stays on a failure.
  const RequestText text('g', key, value);
  const ReplyWaiters::Pick pick{"g", key};
  Json::Value found;
  ec = request(text.view(), text.id, &found, requestWait(), &pick);
  if (!ec) value.swap(found);
}

void XService::getValue(const std::string& key, const Json::Value& param, Json::Value& out, std::error_code& ec) {
  const RequestText text('g', key, param);
  const ReplyWaiters::Pick pick{"g", key};
  Json::Value found;
  ec = request(text.view(), text.id, &found, requestWait(), &pick);
  if (!ec) out.swap(found);
}

void XService::getValues(const std::vector<std::string>& keys, const std::vector<Json::Value>& params, Json::Value& out,
                         std::error_code& ec) {
  ec = makeErrorCode(0);
  if (keys.size() != params.size()) {
    ec = makeErrorCode(259);
    return;
  }
  Json::Value body(Json::objectValue);
  for (std::size_t i = 0; i < keys.size(); ++i) body[keys[i]] = params[i];  // a later duplicate wins
  const std::uint64_t id = newRequestId();
  SendBuffer text;
  text.text() += "{\"g\":";
  appendJson(text.text(), body);
  text.text() += ",\"id\":";
  appendUnsigned(text.text(), id);
  text.text() += "}\r";
  const ReplyWaiters::Pick whole{"g", {}};
  Json::Value found;
  ec = request(text.text(), id, &found, requestWait(), &whole);
  if (!ec) out.swap(found);
}

// The set forms' answer, read as every verdict is (common/reply_read.h): 257 for no code.
int XService::answerCode(const Json::Value& answer, std::error_code& ec) noexcept {
  int code = 0;
  return takeReplyCode(answer, code, ec) ? code : 0;
}

int XService::setValueRaw(const std::string& key, const Json::Value& value, std::error_code& ec) {
  const RequestText text('s', key, value);
  const ReplyWaiters::Pick pick{"s", key};
  Json::Value answer;
  ec = request(text.view(), text.id, &answer, requestWait(), &pick);
  return answerCode(answer, ec);
}

void XService::setValue(const std::string& key, const Json::Value& value, std::error_code& ec) {
  const RequestText text('s', key, value);
  const ReplyWaiters::Pick pick{"s", key};
  Json::Value answer;
  ec = request(text.view(), text.id, &answer, requestWait(), &pick);
  if (const int code = answerCode(answer, ec); !ec) ec = makeErrorCode(code);
}

// The forms that wait for nothing. A reply callback is stored before the bytes leave (a reply
// that comes back at once must find it) and taken back when they cannot leave.

VELMORA_FRAME void XService::sendAsync(char form, const std::string& key, const Json::Value& value,
                                       const MessageCallback& onReply, std::error_code& ec, const void* owner) {
  const RequestText text(form, key, value);
  keepReplyCallback(text.id, onReply, owner);
  ec = request(text.view(), text.id, nullptr, std::chrono::nanoseconds::zero());
  if (ec) dropReplyCallback(text.id);
}

void XService::sendCommandAsync(const std::string& key, const Json::Value& value, const MessageCallback& onReply,
                                std::error_code& ec, const void* owner) {
  sendAsync('c', key, value, onReply, ec, owner);
}

void XService::setValueAsync(const std::string& key, const Json::Value& value, const MessageCallback& onReply,
                             std::error_code& ec, const void* owner) {
  sendAsync('s', key, value, onReply, ec, owner);
}

void XService::keepReplyCallback(std::uint64_t id, const MessageCallback& onReply, const void* owner) {
  if (!onReply) return;
  std::lock_guard<std::mutex> lock(callbackMutex_);
  replyCallbacks_[id] = ReplyCallback{onReply, owner};
}

void XService::dropReplyCallback(std::uint64_t id) {
  ReplyCallback unsent;  // released after the lock
  std::lock_guard<std::mutex> lock(callbackMutex_);
  const auto it = replyCallbacks_.find(id);
  if (it == replyCallbacks_.end()) return;
  unsent = std::move(it->second);
  replyCallbacks_.erase(it);
}

void XService::sendCommandWithId(const Json::Value& body, const Json::Value& id, std::error_code& ec) {
  SendBuffer text;
  std::string& out = text.text();
  out += "{\"c\":";
  appendJson(out, body);
  out += ",\"id\":";
  appendJson(out, id);
  out += "}\r";
  ec = request(out, 0, nullptr, std::chrono::nanoseconds::zero());
}

void XService::watch(const std::string& topic, bool on, std::error_code& ec) {
  const RequestText text('w', topic, Json::Value(on));
  ec = request(text.view(), text.id, nullptr, std::chrono::nanoseconds::zero());
}

}  // namespace velmora::internal
