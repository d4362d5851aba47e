#pragma once
// The core handle by name, for headers that only pass it on.
namespace kern {
struct Kern;
}  // namespace kern
