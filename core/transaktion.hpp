#pragma once
// The one write path for work that reads, checks and then writes: the write lock is taken
// before the first read, so two requests cannot both pass the same check.
#include <type_traits>
#include <utility>

#include "core/datenbank.hpp"

namespace kern {

// Runs f(con) on a new connection inside BEGIN IMMEDIATE and commits; an exception rolls
// everything back and goes on to the caller. Gives f's result.
template <class F>
auto transaktion(F&& f) -> std::invoke_result_t<F, sql::Connection&> {
    auto con = db();
    con.script("BEGIN IMMEDIATE");
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F, sql::Connection&>>) {
            std::forward<F>(f)(con);
            con.commit();
        } else {
            auto ergebnis = std::forward<F>(f)(con);
            con.commit();
            return ergebnis;
        }
    } catch (...) {
        try {
            con.rollback();
        } catch (...) {  // the connection discards the work when it closes
        }
        throw;
    }
}

}  // namespace kern
