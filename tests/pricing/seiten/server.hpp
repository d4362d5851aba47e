#pragma once
// The program's web application with the pricing pages on a loopback port, today pinned to
// 15.06.2025, and a small browser that keeps the session cookie.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "core/datenbank.hpp"

namespace seiten {

// Port of the running server.
int port();
// Empties the tables the tests fill.
void leeren();

struct Browser {
    httplib::Client c{"127.0.0.1", port()};
    std::string cookie;

    httplib::Headers kopf() const {
        httplib::Headers h;
        if (!cookie.empty()) h.emplace("Cookie", cookie);
        return h;
    }
    void merken(const httplib::Result& r) {
        if (!r) return;
        for (const auto& [k, v] : r->headers)
            if (k == "Set-Cookie" && v.rfind("session=", 0) == 0) cookie = v.substr(0, v.find(';'));
    }
    httplib::Response get(const std::string& pfad) {
        auto r = c.Get(pfad, kopf());
        merken(r);
        return r ? r.value() : httplib::Response{};
    }
    httplib::Response post(const std::string& pfad, const httplib::Params& felder = {}) {
        auto r = c.Post(pfad, kopf(), felder);
        merken(r);
        return r ? r.value() : httplib::Response{};
    }
    static std::string ort(const httplib::Response& r) {
        std::string o = r.get_header_value("Location");
        const auto p = o.find("://");
        if (p != std::string::npos) o = o.substr(o.find('/', p + 3));
        return o;
    }
};

inline bool enthaelt(const std::string& s, const std::string& teil) {
    return s.find(teil) != std::string::npos;
}

// The flash messages of a page as "kategorie: text" lines, in order.
std::string meldungen(const std::string& seite);

}  // namespace seiten
