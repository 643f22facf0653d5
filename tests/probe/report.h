// The probe's report is lines of the form "kernel: <key> = <value>", which people and the tests both read.
#pragma once

#include "tests/probe/semihosting.h"

namespace probe {

inline void begin_line(const char* key) {
    print("kernel: ");
    print(key);
    print(" = ");
}

inline void report(const char* key, const char* value) {
    begin_line(key);
    print(value);
    print("\n");
}

inline void report(const char* key, std::uint32_t value, const char* remark = "") {
    begin_line(key);
    print_hex(value);
    print(remark);
    print("\n");
}

} // namespace probe
