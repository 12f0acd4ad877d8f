// The simulator, the library hooks and the dummy handles of the test-only C interface.

#include <velmora/error.h>
#include <velmora/exception.h>

#include <json/value.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "native/abi_core.h"
#include "testsim/testsim_sim.h"
#include "testsim/velmora_testsim.h"
#include "velmora_sim/wire.h"

using namespace velmora::internal;

// Adds nothing to LiveHandle, so creating or deleting one changes only what LiveHandle itself
// tracks, which vts_live_handles reads back as LiveHandle::live().
struct vts_dummy final : LiveHandle {};

namespace {

// Calls of vts_dummy_hold waiting right now; raised and lowered around the wait, so
// vts_dummy_stats sees a call only while it is held.
std::atomic<std::int64_t> dummiesHolding{0};
// Counts only real deletions: a null handle passed to vts_dummy_destroy returns before this is
// raised.
std::atomic<std::int64_t> dummiesDestroyed{0};
// Releases of the calls holding: a call ends at the first release after it began.
std::mutex holdMutex;
std::condition_variable holdReleased;
// A generation counter read and changed only under holdMutex. A hold remembers the value it saw
// and ends once the value differs, so neither a release from before it began nor a spurious
// wake-up ends it.
std::uint64_t holdReleases = 0;

// velmora_sim::frame gives the text as it goes on the wire, ended by a terminator; dropping that
// last character leaves the one-line JSON that the request listings and payloads return.
std::string compact(const Json::Value& value) {
  std::string text = velmora_sim::frame(value);
  text.pop_back();
  return text;
}

}  // namespace

extern "C" {

// The handle stays in a unique_ptr until the Simulator is built, so if construction throws,
// abiCall returns the failure, the handle is freed and *sim is left as it was.
int32_t vts_sim_start(const char* address, vts_sim** sim) noexcept {
  return abiCall([&] {
    auto& out = required(sim, "sim");
    auto handle = std::make_unique<vts_sim>();
    velmora_sim::SimulatorOptions options;
    options.address = textArg(address);
    handle->sim = std::make_unique<velmora_sim::Simulator>(options);
    out = handle.release();
  });
}

// Deleting null does nothing; deleting a handle destroys its Simulator through the unique_ptr.
int32_t vts_sim_stop(vts_sim* sim) noexcept {
  return abiCall([&] { delete sim; });
}

int32_t vts_sim_script_reply(vts_sim* sim, const char* form, const char* key, const char* json, int32_t times,
                             int32_t delay_ms) noexcept {
  return abiCall([&] {
    auto& s = *required(sim, "sim").sim;
    Json::Value value;
    if (!velmora_sim::parseJson(textArg(json), value)) {
      throw std::invalid_argument("not JSON: " + textArg(json));
    }
    auto step = velmora_sim::Behaviour::reply(value).after(std::chrono::milliseconds(delay_ms));
    // A count of zero or below leaves the step without a limit, so it answers every matching
    // request.
    if (times > 0) step = step.times(times);
    const std::string member = textArg(form);
    // An empty form scripts the key for requests of any form.
    if (member.empty()) {
      s.command().script(textArg(key), step);
      return;
    }
    const velmora_sim::Form f = velmora_sim::formOf(member);
    // A name formOf does not know is refused here rather than scripted under Form::other.
    if (f == velmora_sim::Form::other) throw std::invalid_argument("no such form: " + member);
    s.command().script(f, textArg(key), step);
  });
}

int32_t vts_sim_hold_reply(vts_sim* sim, const char* form, const char* key) noexcept {
  return abiCall([&] {
    auto& handle = required(sim, "sim");
    const velmora_sim::Form f = velmora_sim::formOf(textArg(form));
    if (f == velmora_sim::Form::other) throw std::invalid_argument("no such form: " + textArg(form));
    // Each call makes a new record, so vts_sim_answer_held answers only the request held by the
    // latest call. The handler below holds its own shared_ptr, so replacing handle.held never
    // frees a record the handler may still write.
    handle.held = std::make_shared<vts_held_reply>();
    handle.sim->command().script(f, textArg(key),
                                 velmora_sim::Behaviour::handle([held = handle.held](velmora_sim::Exchange& x) {
                                   // The handler runs on the simulator's side while
                                   // vts_sim_answer_held reads the same fields from the caller's
                                   // thread, hence the lock.
                                   std::lock_guard<std::mutex> lock(held->mutex);
                                   held->connection = x.connection();
                                   held->request = x.request();
                                   // Sends no reply, so the client waits until vts_sim_answer_held
                                   // or its own timeout; times(1) holds only the next such
                                   // request.
                                   x.silent();
                                 }).times(1));
  });
}

// Builds {"<form member>": {"<key>": value}, "id": <request id>} from the held request, copying
// what it needs under the lock and sending after the lock is released.
int32_t vts_sim_answer_held(vts_sim* sim, const char* json) noexcept {
  return abiCall([&] {
    auto& handle = required(sim, "sim");
    Json::Value value;
    if (!velmora_sim::parseJson(textArg(json), value)) throw std::invalid_argument("not JSON: " + textArg(json));
    std::shared_ptr<velmora_sim::Connection> connection;
    Json::Value message;
    {
      std::lock_guard<std::mutex> lock(handle.held->mutex);
      connection = handle.held->connection;
      message[velmora_sim::formMember(handle.held->request.form)][handle.held->request.key] = value;
      message["id"] = handle.held->request.id;
    }
    // With no held request yet, the connection is null and nothing is sent, though the call still
    // succeeds.
    if (connection) connection->send(message);
  });
}

int32_t vts_sim_request_count(vts_sim* sim, const char* key, int64_t* count) noexcept {
  return abiCall([&] {
    required(count, "count") = static_cast<int64_t>(required(sim, "sim").sim->command().log().count(textArg(key)));
  });
}

int32_t vts_sim_last_payload(vts_sim* sim, const char* key, vel_buf** json) noexcept {
  return abiCall([&] {
    const auto records = required(sim, "sim").sim->command().log().withKey(textArg(key));
    // back() is the latest record with this key; with none, the buffer holds the empty text.
    putBuffer(json, records.empty() ? std::string() : compact(records.back().payload));
  });
}

int32_t vts_sim_requests(vts_sim* sim, int64_t first, vel_buf** lines) noexcept {
  return abiCall([&] {
    const auto records = required(sim, "sim").sim->command().log().all();
    std::string text;
    // A negative first counts as 0; a first at or past the end gives the empty text.
    for (std::size_t i = static_cast<std::size_t>(std::max<int64_t>(first, 0)); i < records.size(); ++i) {
      text += velmora_sim::formMember(records[i].form);
      text += ' ' + records[i].key + ' ' + compact(records[i].payload) + '\n';
    }
    putBuffer(lines, std::move(text));
  });
}

int32_t vts_sim_unused_steps(vts_sim* sim, vel_buf** text) noexcept {
  return abiCall([&] {
    std::string lines;
    for (const std::string& step : required(sim, "sim").sim->command().unusedSteps()) {
      lines += step;
      lines += '\n';
    }
    putBuffer(text, std::move(lines));
  });
}

int32_t vts_set_language(int32_t english, int32_t* previous) noexcept {
  return abiCall([&] {
    // Any nonzero value is stored as 1; exchange hands back the old flag in the same atomic step.
    const int old = useEnglish.exchange(english != 0 ? 1 : 0);
    if (previous != nullptr) *previous = old;
  });
}

int32_t vts_throw(int32_t kind, const char* text) noexcept {
  return abiCall([&] {
    switch (kind) {
      case 0:
        throw std::runtime_error(textArg(text));
      case 1:
        throw velmora::NetworkException(textArg(text));
      default:
        // Kind 2, or any other value, throws a value that is not a std::exception, so abiCall's
        // handling of unknown exceptions is exercised.
        throw 42;
    }
  });
}

int32_t vts_make_error(int32_t value, int32_t category, vel_err* ec) noexcept {
  return abiCall([&] {
    if (category != VEL_CATEGORY_SYSTEM && category != VEL_CATEGORY_SDK) {
      throw std::invalid_argument("no such category: " + std::to_string(category));
    }
    required(ec, "ec") =
        toVelErr(category == VEL_CATEGORY_SDK ? makeErrorCode(value) : std::error_code(value, std::system_category()));
  });
}

int32_t vts_text_echo(const char* text, vel_buf** out) noexcept {
  return abiCall([&] { putBuffer(out, textArg(text)); });
}

int32_t vts_bytes_echo(const uint8_t* data, int64_t length, vel_buf** out) noexcept {
  return abiCall([&] {
    // A null pointer is accepted only with length 0, which gives the empty string.
    if (length < 0 || (data == nullptr && length != 0)) throw std::invalid_argument("bad bytes");
    putBuffer(out, length == 0 ? std::string()
                               : std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)));
  });
}

int32_t vts_dummy_create(vts_dummy** dummy) noexcept {
  return abiCall([&] { required(dummy, "dummy") = new vts_dummy(); });
}

int32_t vts_dummy_destroy(vts_dummy* dummy) noexcept {
  return abiCall([&] {
    if (dummy == nullptr) return;
    delete dummy;
    dummiesDestroyed.fetch_add(1);
  });
}

int32_t vts_dummy_hold(vts_dummy* dummy, int32_t ms) noexcept {
  return abiCall([&] {
    required(dummy, "dummy");
    // The snapshot and the increment happen under holdMutex, so a release that takes the lock
    // after this point is always seen.
    std::unique_lock<std::mutex> lock(holdMutex);
    const std::uint64_t seen = holdReleases;
    dummiesHolding.fetch_add(1);
    // wait_for releases the lock while waiting. A zero or negative ms checks the predicate once
    // and returns at once.
    holdReleased.wait_for(lock, std::chrono::milliseconds(ms), [&] { return holdReleases != seen; });
    dummiesHolding.fetch_sub(1);
  });
}

int32_t vts_dummy_release() noexcept {
  return abiCall([&] {
    {
      std::lock_guard<std::mutex> lock(holdMutex);
      // Raised before the notify, so the waiters' predicate sees the change when they wake; a hold
      // that begins afterwards is not ended by this release.
      ++holdReleases;
    }
    // Notifies after the lock is dropped, so woken holds need not block on it again.
    holdReleased.notify_all();
  });
}

int32_t vts_dummy_stats(int64_t* holding, int64_t* destroyed) noexcept {
  return abiCall([&] {
    required(holding, "holding") = dummiesHolding.load();
    required(destroyed, "destroyed") = dummiesDestroyed.load();
  });
}

}  // extern "C"
