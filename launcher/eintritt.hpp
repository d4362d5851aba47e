#pragma once
// What runs when the program is started: program folder, data folder, in-use marker, the
// core, the data-folder page, the launcher, and the orderly end.

namespace eintritt {

// Never returns: the process ends with 0 after a run (or a declined in-use question) and
// with 1 when the start fails before the launcher runs.
[[noreturn]] void starten();

}  // namespace eintritt
