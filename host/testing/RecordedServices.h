#pragma once
// The services as the testing host hands them out: each records its call (Recorder.h) and
// obeys the controls (forced failures, check answers, temp marks), then does what the
// production service does. The test resolver answers these; a test that wraps a service
// calls them to keep the recording.
#include <cstdint>

#include "korro/Records.h"
#include "korro/Services.h"

namespace host {

// The address the test resolver answers for a service (ignoring its overrides).
void* ServiceAddress(korro::Service service);

namespace recorded {

using korro::AtomicSafetyHandle;

#define KORRO_SERVICE(number, service, function, name, returns, parameters, ...) __VA_ARGS__ returns function parameters;
#include "korro/Services.def"
#undef KORRO_SERVICE

}  // namespace recorded
}  // namespace host
