// The tunnel and the link test: status without and with an agent, how soon a start returns
// once the address is in the log, the link test of a 2,000,000-byte feed on loopback, and
// the failure explanation out of a 1 MB log.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "calendar_feeds/kalender_freigabe.hpp"
#include "calendar_feeds/tunnel_intern.hpp"
#include "tests/hilfe/datei.hpp"
#include "tests/hilfe/port.hpp"
#include "tests/hilfe/testdaten.hpp"

namespace fs = std::filesystem;

namespace {

struct Agent {
    testhilfe::TempOrdner ordner;
    Agent() {
        fs::copy_file(fs::path(TAVELUND_QUELLE) / "tests/fixtures/tunnel/ngrok",
                      ordner.pfad / "ngrok");
        tunnel::BASE = ordner.pfad;
        tunnel::API_PORT = testhilfe::freier_port();
        ::setenv("NGROK_SZENARIO", "url", 1);
        ::setenv("FAKE_TOKEN", "tok", 1);
        ::setenv("FAKE_API_PORT", std::to_string(tunnel::API_PORT).c_str(), 1);
    }
    // The destructor body runs before the members are destroyed, so the agent is stopped while its
    // folder still exists.
    ~Agent() { tunnel::stop(); }
};

void StatusOhneAgent(benchmark::State& state) {
    testhilfe::TempOrdner leer;
    tunnel::BASE = leer.pfad;
    // Ends an agent that may still be running, so that `status` has none to report.
    tunnel::stop();
    for (auto _ : state) benchmark::DoNotOptimize(tunnel::status());
}
BENCHMARK(StatusOhneAgent);

void StatusMitAgent(benchmark::State& state) {
    Agent a;
    // The wait below lasts until `status` shows an address, so the timed calls all meet an agent
    // that is ready.
    if (!tunnel::start("tok").first) state.SkipWithError("Start fehlgeschlagen");
    while (tunnel::status().url.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (auto _ : state) benchmark::DoNotOptimize(tunnel::status());
}
BENCHMARK(StatusMitAgent)->Unit(benchmark::kMillisecond);

// Seconds from the address reaching the log to the return of start.
void StartNachAdresse(benchmark::State& state) {
    Agent a;
    for (auto _ : state) {
        const auto r = tunnel::start("tok");
        // Wall clock and not `steady_clock`, because the other time comes from another process as
        // seconds since the epoch. It is taken directly after `start` returns. If the file says
        // 100.25 and this says 100.30, the pass counts 50 ms.
        const double fertig =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        if (!r.first) state.SkipWithError("Start fehlgeschlagen");
        const double geschrieben = std::stod(testhilfe::lesen(a.ordner.pfad / "url_zeit"));
        state.SetIterationTime(fertig - geschrieben);
    }
}
BENCHMARK(StartNachAdresse)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void LinkTest2MB(benchmark::State& state) {
    std::string feed = "BEGIN:VCALENDAR\r\n";
    while (feed.size() < 2000000)
        feed += "BEGIN:VEVENT\r\nUID:x\r\nDTSTART;VALUE=DATE:20250101\r\nEND:VEVENT\r\n";
    // The loop ends at 17 + 32258 * 62 = 2,000,013 bytes; the cut brings the feed to the exact
    // size.
    feed.resize(2000000);
    httplib::Server s;
    // The handler refers to `feed` without copying it, so `feed` must outlive the server thread.
    s.Get("/k.ics", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(feed, "text/calendar");
    });
    // Binding first makes the port known before the thread starts, so the address can be built at
    // once.
    const int port = s.bind_to_any_port("127.0.0.1");
    std::thread t([&] { s.listen_after_bind(); });
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/k.ics";
    for (auto _ : state)
        if (!kalender_freigabe::link_testen(url).first) state.SkipWithError("kein Kalender");
    // `stop` lets `listen_after_bind` return; without it `join` would wait forever.
    s.stop();
    t.join();
}
BENCHMARK(LinkTest2MB)->Unit(benchmark::kMillisecond);

void FehlerAus1MBLog(benchmark::State& state) {
    testhilfe::TempOrdner o;
    tunnel::LOG_ORDNER = o.pfad;
    {
        // The inner block closes the log before the loop reads it. The error stands in the very
        // last line, behind about 1 MB of harmless ones.
        std::ofstream log(o.pfad / "ngrok.log", std::ios::binary);
        for (int i = 0; log.tellp() < 1000000; ++i)
            log << "t=2025-06-01T10:00:00+0200 lvl=info msg=\"heartbeat\" obj=csess id=" << i
                << " läuft\n";
        log << "t=2025-06-01T10:00:01+0200 lvl=eror msg=\"session closed\" err=\"kaputt\"\n";
    }
    for (auto _ : state) benchmark::DoNotOptimize(tunnel::fehler_aus_log());
    // The folder is deleted on return, so the global setting must not go on naming it.
    tunnel::LOG_ORDNER.clear();
}
BENCHMARK(FehlerAus1MBLog)->Unit(benchmark::kMicrosecond);

}  // namespace
