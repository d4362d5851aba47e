#pragma once
// The key folder of stored passwords for test programs that plug in no launcher: below the
// test program's own temporary home, as the launcher would place it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "core/kern.hpp"

namespace testhilfe {

inline void schluesselordner_einstecken() {
    if (kern::A.schluesselordner) return;
    kern::A.schluesselordner = [] {
        const char* heim = std::getenv("HOME");
        return std::filesystem::path(heim ? heim : ".") / "Merinta";
    };
}

// For test programs without a core environment.
struct Schluesselordner : ::testing::Environment {
    void SetUp() override { schluesselordner_einstecken(); }
};

}  // namespace testhilfe
