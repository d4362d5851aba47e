#pragma once
// The case tables below tests/fixtures/jinja/ and their rendering by python3-jinja2.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "lib/jinja/jinja.hpp"
#include "tests/hilfe/pfade.hpp"

namespace jinja_tabelle {

inline const std::string kRoot = testhilfe::quelle();

inline jinja::Json laden(const std::string& file) {
    std::ifstream in(file);
    return jinja::Json::parse(in);
}

// {case name: output or "ERROR: <type>: <message>"} of every case in the table file.
inline jinja::Json jinja2(const std::string& file) {
    const std::string cmd = "/usr/bin/python3 " + kRoot + "/tests/lib/jinja/referenz.py " + file;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    std::string out;
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
    return jinja::Json::parse(out);
}

}  // namespace jinja_tabelle
