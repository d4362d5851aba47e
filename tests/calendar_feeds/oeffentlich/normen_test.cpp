// What the landlord pastes, cleaned: authtoken, tunnel domain, share links.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "calendar_feeds/kalender_freigabe.hpp"
#include "calendar_feeds/oeffentlich.hpp"
#include "calendar_feeds/tunnel.hpp"

namespace {

using Opt = std::optional<std::string>;

// Blanks and quotes go everywhere, even inside the token. After the add-authtoken command only the
// next word counts, so "weiter" is dropped. A leading "token" or "authtoken" label goes in upper
// or lower case, but only at the very start: "mytoken: 2abc" merely loses its blank.
TEST(Tunnel, TokenNorm) {
    const struct {
        Opt ein;
        const char* aus;
    } faelle[] = {
        {std::nullopt, ""},
        {"   ", ""},
        {"''", ""},
        {"\"\"", ""},
        {"  '2abcDEF_xyz'  ", "2abcDEF_xyz"},
        {"ngrok config add-authtoken 2abcDEF_xyz", "2abcDEF_xyz"},
        {"\"ngrok config add-authtoken  2abc_\tweiter\"", "2abc_"},
        // the command only in lower case; in capitals only the blanks go
        {"ngrok config ADD-AUTHTOKEN 2abc", "ngrokconfigADD-AUTHTOKEN2abc"},
        {"Authtoken: 2abc", "2abc"},
        {"TOKEN = 2abc", "2abc"},
        {"token=2abc", "2abc"},
        {"mytoken: 2abc", "mytoken:2abc"},
        {"2a b'c\"d", "2abcd"},
    };
    for (const auto& f : faelle) EXPECT_EQ(tunnel::token_norm(f.ein), f.aus) << f.ein.value_or("-");
}

// Blanks and slashes go at both ends in any mix, so " / / " becomes empty. Leading http and https
// schemes go even when doubled, and the rest is put in lower case. A path, a blank inside the name
// and a foreign scheme such as ftp stay.
TEST(Tunnel, DomainNorm) {
    const struct {
        Opt ein;
        const char* aus;
    } faelle[] = {
        {std::nullopt, ""},
        {"", ""},
        {" / / ", ""},
        {"  HTTPS://Mein-Haus.NGROK-free.APP/ ", "mein-haus.ngrok-free.app"},
        {"https://http://haus.app", "haus.app"},
        {"http://haus.app/pfad//", "haus.app/pfad"},
        {"//haus.app//", "haus.app"},
        {"haus .app", "haus .app"},
        {"ftp://haus.app", "ftp://haus.app"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(tunnel::domain_norm(f.ein), f.aus) << f.ein.value_or("-");
}

// For Dropbox, "dl=0" turns into "dl=1" only directly after "?" or "&"; otherwise "dl=1" is
// appended, with "&" if the link already has a query, and "raw=1" is left alone. Google Drive
// links in three spellings give the same download address, but an id as short as "kurz123" is not
// taken for one. Links to other hosts lose only the blanks around them.
TEST(Freigabe, Direktlink) {
    const std::string gd = "https://drive.google.com/uc?export=download&id=1AbCdEfGhIjKlMnOpQrStUv";
    const struct {
        Opt ein;
        std::string aus;
    } faelle[] = {
        {std::nullopt, ""},
        {"  ", ""},
        {"  https://www.dropbox.com/s/abc/haus.ics?dl=0  ",
         "https://www.dropbox.com/s/abc/haus.ics?dl=1"},
        {"https://www.dropbox.com/scl/fi/abc/haus.ics?rlkey=xyz&dl=0",
         "https://www.dropbox.com/scl/fi/abc/haus.ics?rlkey=xyz&dl=1"},
        {"https://www.dropbox.com/s/abc/haus.ics", "https://www.dropbox.com/s/abc/haus.ics?dl=1"},
        {"https://www.dropbox.com/s/abc/haus.ics?rlkey=x",
         "https://www.dropbox.com/s/abc/haus.ics?rlkey=x&dl=1"},
        {"https://www.dropbox.com/s/abc/haus.ics?raw=1",
         "https://www.dropbox.com/s/abc/haus.ics?raw=1"},
        // a "dl=0" after anything else stays
        {"https://www.dropbox.com/s/xdl=0/haus.ics",
         "https://www.dropbox.com/s/xdl=0/haus.ics?dl=1"},
        {"https://www.dropbox.com/s/a.ics?x=1;dl=0",
         "https://www.dropbox.com/s/a.ics?x=1;dl=0&dl=1"},
        // the host names as the services write them, nothing else
        {"https://www.DROPBOX.com/s/a.ics", "https://www.DROPBOX.com/s/a.ics"},
        {"https://drive.google.com/file/d/1AbCdEfGhIjKlMnOpQrStUv/view?usp=sharing", gd},
        {"https://drive.google.com/open?id=1AbCdEfGhIjKlMnOpQrStUv", gd},
        {"https://drive.google.com/uc?authuser=0&id=1AbCdEfGhIjKlMnOpQrStUv&export=download", gd},
        {"https://drive.google.com/file/d/kurz123/view",
         "https://drive.google.com/file/d/kurz123/view"},
        {"https://drivexgoogle.com/file/d/1AbCdEfGhIjKlMnOpQrStUv/view",
         "https://drivexgoogle.com/file/d/1AbCdEfGhIjKlMnOpQrStUv/view"},
        {"https://1drv.ms/u/s!AbCdEfGh12?e=xYz",
         "https://api.onedrive.com/v1.0/shares/u!aHR0cHM6Ly8xZHJ2Lm1zL3UvcyFBYkNkRWZHaDEyP2U9eFl6/"
         "root/content"},
        {"https://onedrive.live.com/redir?resid=ABC%21123&authkey=!Ak",
         "https://api.onedrive.com/v1.0/shares/"
         "u!aHR0cHM6Ly9vbmVkcml2ZS5saXZlLmNvbS9yZWRpcj9yZXNpZD1BQkMlMjExMjMmYXV0aGtleT0hQWs/root/"
         "content"},
        {"https://api.onedrive.com/v1.0/shares/u!abc/root/content",
         "https://api.onedrive.com/v1.0/shares/u!abc/root/content"},
        {"webcal://example.org/k.ics", "webcal://example.org/k.ics"},
        {" https://example.org/kalender.ics\n", "https://example.org/kalender.ics"},
    };
    for (const auto& f : faelle) {
        const std::string einmal = kalender_freigabe::direktlink(f.ein);
        EXPECT_EQ(einmal, f.aus) << f.ein.value_or("-");
        // The result must be a fixed point, so a link that is already converted can go through
        // again: "?dl=1" must not gain a second "dl=1", and a OneDrive shares address must not be
        // wrapped once more.
        EXPECT_EQ(kalender_freigabe::direktlink(einmal), einmal) << "kein Fixpunkt: " << einmal;
        // Despite its name this function has to agree with direktlink for every case in the table,
        // Google and OneDrive links and the absent value included.
        EXPECT_EQ(kalender_feeds::dropbox_direktlink(f.ein), einmal);
    }
}

}  // namespace
