// A POST made inside the program: the view sees a request of its own, its flashes stay in a
// session that is dropped, hooks do not run, and the caller's request is current again after.
#include <gtest/gtest.h>

#include "lib/web/app.hpp"

namespace {

// Each test builds its own app with two routes and a blocking hook. The POST handler captures
// `this` and writes into gesehen, so a Fixture must stay at its address for as long as the app may
// call it.
struct Fixture {
    web::App app{"test"};
    std::string gesehen;

    Fixture() {
        app.set_secret_key("0123456789abcdef0123456789abcdef");
        app.add_rule("/buchung/<int:bid>/dokument/<art>", "erstellen", {"POST"},
                     [this](web::Request& r) {
                         // Read before the web::flash below, so it tells whether the session
                         // arrived without flashes; looked up later it would find the handler's
                         // own message.
                         const auto* f = r.session.get("_flashes");
                         gesehen = r.method + " " + r.path + "?" + r.query_string + " " +
                                   r.endpoint + " bid=" + std::to_string(r.view_int("bid")) +
                                   " art=" + r.view_str("art") +
                                   " sprache=" + r.form.get("sprache") + " x=" + r.args.get("x") +
                                   " eigen=" + (web::current_request() == &r ? "ja" : "nein") +
                                   " frisch=" + (f ? "nein" : "ja");
                         web::flash("im Inneren", "ok");
                         if (r.view_str("art") == "kaputt") throw web::HttpError(404);
                         return web::redirect(web::url_for("seite"));
                     });
        app.add_rule("/seite", "seite", {"GET"}, [](web::Request&) { return web::text("s"); });
        // This hook answers 403 whenever it runs, so a 302 and a filled gesehen show that
        // simulate_post went round it.
        app.before_request("sperre", [](web::Request&) -> std::optional<web::Response> {
            return web::text("vom Haken", 403);
        });
    }
};

std::string flashes(const web::Request& r) {
    const auto* f = r.session.get("_flashes");
    return f ? f->dump() : "";
}

}  // namespace

TEST(SimulatePost, EigeneAnfrageOhneHakenUndCookie) {
    Fixture fx;
    // bid and art fill the placeholders of the rule; x has none and ends up in the query string as
    // ?x=1.
    const web::Response res =
        fx.app.simulate_post("erstellen", {{"bid", "7"}, {"art", "ä b"}, {"x", "1"}},
                             web::MultiDict(web::Pairs{{"sprache", "nl"}}));
    EXPECT_EQ(fx.gesehen,
              "POST /buchung/7/dokument/ä b?x=1 erstellen bid=7 art=ä b sprache=nl x=1 eigen=ja "
              "frisch=ja");
    EXPECT_EQ(res.status, 302);
    EXPECT_EQ(*res.header("Location"), "/seite");
    EXPECT_EQ(res.header("Set-Cookie"), nullptr);
    EXPECT_EQ(web::current_request(), nullptr);
}

TEST(SimulatePost, FlashesBleibenBeimAufruferAus) {
    Fixture fx;
    web::Request aussen;
    aussen.app = &fx.app;
    // Declared after aussen and so destroyed before it, while the pointer it was given is still
    // valid.
    const web::CurrentRequestScope scope(&aussen);
    web::flash("vom Aufrufer", "ok");
    const std::string vorher = flashes(aussen);
    // angebot leaves the handler by a return, kaputt by an HttpError thrown after flashing; the
    // checks behind the catch cover both ways out.
    for (const char* art : {"angebot", "kaputt"}) {
        SCOPED_TRACE(art);
        try {
            fx.app.simulate_post("erstellen", {{"bid", "1"}, {"art", art}});
        } catch (const web::HttpError& e) {
            EXPECT_EQ(e.status, 404);
            EXPECT_STREQ(art, "kaputt");
        }
        EXPECT_EQ(web::current_request(), &aussen);
        EXPECT_EQ(flashes(aussen), vorher);
    }
    // a second call starts from a fresh session again
    fx.app.simulate_post("erstellen", {{"bid", "2"}, {"art", "rechnung"}});
    EXPECT_NE(fx.gesehen.find("frisch=ja"), std::string::npos);
}

TEST(SimulatePost, OhnePassendeRegelBuildError) {
    Fixture fx;
    // Without art the second placeholder can't be filled.
    EXPECT_THROW(fx.app.simulate_post("erstellen", {{"bid", "1"}}), web::BuildError);
    // The endpoint exists, but its rule takes GET alone.
    EXPECT_THROW(fx.app.simulate_post("seite"), web::BuildError);
    EXPECT_THROW(fx.app.simulate_post("unbekannt"), web::BuildError);
    EXPECT_EQ(fx.gesehen, "");
}
