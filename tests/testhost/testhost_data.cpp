// What the test host adds to the host's own VDX_ functions: injected failures,
// abort requests and counters, installed as the host's hooks when the test
// program starts.
#include "testhost.h"
#include "vdx_host.h"

namespace {

struct TestState {
    int32_t failInit = 0;
    int32_t failSet = 0;
    int32_t failGet = 0;
    bool abortRequested = false;
    int abortAfter = 0;
    int abortChecks = 0;
    int suspends = 0;
    int resumes = 0;
    int dispatched = 0;
};

TestState& state() {
    static TestState s;
    return s;
}

int32_t injected(vdxhost::DataCall call) {
    switch (call) {
    case vdxhost::DataCall::InitData: return state().failInit;
    case vdxhost::DataCall::SetData: return state().failSet;
    case vdxhost::DataCall::GetData: return state().failGet;
    }
    return 0;
}

int32_t check_abort(DeviceRecord*) {
    int call = state().abortChecks++;
    return state().abortRequested && call >= state().abortAfter ? 1 : 0;
}

void suspended(DeviceRecord*) {
    state().suspends++;
}
void resumed(DeviceRecord*) {
    state().resumes++;
}
void dispatched(XEvent*) {
    state().dispatched++;
}

bool install() {
    vdxhost::Hooks h;
    h.failure = injected;
    h.checkAbort = check_abort;
    h.suspended = suspended;
    h.resumed = resumed;
    h.dispatched = dispatched;
    vdxhost::set_hooks(h);
    // Plug-in tests get a dialog parent whenever a display is there.
    vdxhost::open_dialog_parent_on_demand("vdxtesthost", "VdxTestHost");
    return true;
}

[[maybe_unused]] const bool gInstalled = install();

const vdxhost::Setting* find_setting(const DeviceRecord* rec, int32_t key) {
    const vdxhost::Settings* data = vdxhost::private_data(rec);
    if (!data) return nullptr;
    auto s = data->find(key);
    return s == data->end() ? nullptr : &s->second;
}

} // namespace

namespace testhost {

void reset() {
    state() = TestState{};
    vdxhost::forget_all_private_data();
}

void fail(Call call, int32_t code) {
    switch (call) {
    case Call::InitData: state().failInit = code; break;
    case Call::SetData: state().failSet = code; break;
    case Call::GetData: state().failGet = code; break;
    }
}

void request_abort(int checksFirst) {
    state().abortRequested = true;
    state().abortAfter = state().abortChecks + checksFirst;
}

void cancel_abort() {
    state().abortRequested = false;
}
int abort_checks() {
    return state().abortChecks;
}
int suspend_count() {
    return state().suspends;
}
int resume_count() {
    return state().resumes;
}
int dispatched_events() {
    return state().dispatched;
}

bool stored_integer(const DeviceRecord* rec, int32_t key, intptr_t* value) {
    const vdxhost::Setting* s = find_setting(rec, key);
    if (!s || s->kind != VDX_KIND_INTEGER) return false;
    *value = s->integer;
    return true;
}

bool stored_text(const DeviceRecord* rec, int32_t key, std::string* text) {
    const vdxhost::Setting* s = find_setting(rec, key);
    if (!s || s->kind != VDX_KIND_TEXT) return false;
    *text = s->text;
    return true;
}

} // namespace testhost
