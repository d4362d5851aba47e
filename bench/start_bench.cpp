// From process start to "/__lebt" answering, on an existing database: the real executable in
// a throw-away program folder, started and ended once per iteration.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <httplib.h>
#include <chrono>
#include <filesystem>
#include <thread>

#include "bench/programmordner.hpp"
#include "lib/platform/process.hpp"

namespace {

bool lebt(int port) {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(0, 200000);
    auto r = c.Get("/__lebt");
    return r && r->body == "tavelund";
}

void BM_StartBisLebenszeichen(benchmark::State& state) {
    bench_hilfe::Programmordner o{"start"};
    const int port = 18900 + static_cast<int>(::getpid() % 500);
    platform::SpawnOptions opt;
    opt.cwd = o.pfad;
    opt.env = {{"LOCALAPPDATA", (o.pfad / "lokal").string()},
               {"TAVELUND_PORT", std::to_string(port)},
               {"TAVELUND_ICAL_PORT", std::to_string(port + 1)},
               {"TAVELUND_KEIN_FENSTER", "1"},
               {"TAVELUND_DB", std::nullopt},
               {"DISPLAY", std::nullopt}};
    auto einmal = [&]() -> double {
        const auto t0 = std::chrono::steady_clock::now();
        platform::Child p = platform::spawn({(o.pfad / "tavelund").string()}, opt);
        while (!lebt(port)) std::this_thread::sleep_for(std::chrono::microseconds(500));
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        httplib::Client c("127.0.0.1", port);
        c.Post("/__beenden?neustart=1", "", "text/plain");
        p.wait();
        return s;
    };
    einmal();  // creates the database: the runs below start on an existing one
    for (auto _ : state) state.SetIterationTime(einmal());
}
BENCHMARK(BM_StartBisLebenszeichen)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
