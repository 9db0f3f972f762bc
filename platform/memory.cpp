// The memory set aside for running out of memory: the same on every platform.
#include "platform/memory.h"

#include <cstdlib>

namespace platform {
namespace {

// Enough for the exception, the clean-up of every output (a name converted
// for the system on Windows) and the report.
constexpr std::size_t ReserveSize = 64 << 10;

void* reserve = nullptr;

// The new handler: gives the reserve back and fails the allocation. It does
// not let operator new try again, which would hand the reserve to whatever
// ran out and leave nothing for the exception.
void GiveBackAndFail() {
  std::free(reserve);
  reserve = nullptr;
  throw std::bad_alloc();
}

}  // namespace

bool ReserveMemoryForFailure() {
  if (reserve == nullptr) {
    reserve = std::malloc(ReserveSize);
  }
  if (reserve == nullptr) {
    return false;
  }
  std::set_new_handler(GiveBackAndFail);
  return true;
}

}  // namespace platform
