#pragma once

// How long a test waits for an outcome it expects. Far above the time the
// outcome normally takes, on a machine busy with other work too: a wait that
// ends tells what happened, never how fast. How fast is for bench/.
namespace Waits {

constexpr int BoundMs = 60000;

} // namespace Waits
