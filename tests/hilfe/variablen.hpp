/*
 * Changes variables of the whole process and puts the earlier state back when the object is
 * destroyed.
 */
#pragma once
// Environment variables set for one test, restored afterwards.
#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

namespace testhilfe {

struct Variablen {
    std::map<std::string, std::optional<std::string>> alt;
    Variablen() = default;
    Variablen(const Variablen&) = delete;
    Variablen& operator=(const Variablen&) = delete;
    // nullopt removes the variable
    void setzen(const std::string& k, const std::optional<std::string>& v) {
        // Only the first call for a name records the old value: after setting 1 and then 2, the
        // value from before the 1 must return.
        if (!alt.count(k)) {
            const char* a = ::getenv(k.c_str());
            // nullopt marks a variable that was unset, as opposed to empty.
            alt[k] = a ? std::optional<std::string>(a) : std::nullopt;
        }
        if (v)
            ::setenv(k.c_str(), v->c_str(), 1);
        else
            ::unsetenv(k.c_str());
    }
    ~Variablen() {
        for (const auto& [k, v] : alt)
            if (v)
                ::setenv(k.c_str(), v->c_str(), 1);
            else
                ::unsetenv(k.c_str());
    }
};

}  // namespace testhilfe
