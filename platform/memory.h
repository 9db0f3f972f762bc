// Running out of memory: the programs report it once, in main, whatever
// allocation failed, also when hardly any memory is left for the report.
#pragma once

#include <new>

namespace platform {

// Sets a little memory aside, given back by the first allocation that fails
// before std::bad_alloc is thrown: throwing, unwinding (which removes the
// temporary files) and the report then have the memory they need even when
// none is left. False when not even that much can be had: the process is
// out of memory from its start.
bool ReserveMemoryForFailure();

// Ends what runs as a failed allocation does, for an allocation made
// without operator new (zlib's own): std::bad_alloc, after the memory set
// aside is given back.
[[noreturn]] inline void OutOfMemory() {
  if (const std::new_handler handler = std::get_new_handler()) {
    handler();
  }
  throw std::bad_alloc();
}

}  // namespace platform
