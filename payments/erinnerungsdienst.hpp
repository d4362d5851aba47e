#pragma once
// The reminder mail of today (or the test mail), the daily automatic check and the background
// service that runs it.
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "lib/platform/event.hpp"
#include "mail/versand.hpp"
#include "payments/erinnerung_mail.hpp"

namespace kern {
using Ereignis = platform::Event;
struct Dienst;
}  // namespace kern

namespace erinnerung_mail {

// (ok, a German sentence for the user)
using Ergebnis = std::pair<bool, std::string>;

// Builds and sends today's reminder mail, or with `test` the mail of an empty list under the
// test subject. Only a sent reminder mail sets `mail_letzter_versand`. Sending failures come
// back as (false, message); other errors are thrown.
Ergebnis erinnerungs_mail(bool test = false, const versand::Versand& v = {});

// One check every `intervall` seconds, the first at once, until `ende` is set or anhalten()
// is called; then the thread ends at once (within a second for anhalten), a mail on its way
// given up.
class Dienst {
  public:
    explicit Dienst(kern::Ereignis& ende, double intervall = 1800, long zeitlimit_s = 30);
    Dienst(const Dienst&) = delete;
    Dienst& operator=(const Dienst&) = delete;
    ~Dienst();

    // Starts the thread and returns at once; a second call does nothing.
    void starten();
    void anhalten();
    // Returns once the thread has ended (call after anhalten or once `ende` is set).
    void abwarten();
    // Passes finished so far.
    size_t durchlaeufe() const { return durchlaeufe_; }

  private:
    void lauf();
    void warten();

    kern::Ereignis& ende_;
    double intervall_;
    long zeitlimit_s_;
    std::atomic<bool> halt_{false};
    std::atomic<size_t> durchlaeufe_{0};
    std::thread faden_;
};

// The service of the program run, waiting on the core's end event.
kern::Dienst erinnerungsdienst(double intervall = 1800);

}  // namespace erinnerung_mail
