/*
 * Exercises protect_secret and reveal_secret against real key files in throwaway directories. The
 * first protect in a directory creates secret.key there, and reveal needs that same key to give
 * the text back. The tests cover the round trip and the key file's mode and size, input that
 * cannot be decrypted, and several threads racing to create the key.
 */
#include "lib/platform/secret.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lib/platform/read_file.hpp"

namespace fs = std::filesystem;
using platform::protect_secret;
using platform::reveal_secret;

namespace {

struct Ordner {
    fs::path pfad;
    Ordner() {
        // mkdtemp writes the final name over the X characters in place, hence a mutable string and
        // not a constant.
        std::string vorlage = (fs::temp_directory_path() / "geheim_XXXXXX").string();
        pfad = ::mkdtemp(vorlage.data());
    }
    ~Ordner() { fs::remove_all(pfad); }
};

}  // namespace

TEST(Geheimnis, HinUndZurueck) {
    Ordner o;
    const fs::path schluessel = o.pfad / "Merinta";  // missing: made on first use
    // "enc1:" as a password must be encrypted like any other although it looks like the prefix,
    // and the last entry gives its length because a plain literal would end at the zero byte.
    const std::string faelle[] = {"x",
                                  "geheim",
                                  "abcd efgh ijkl mnop",
                                  "Grüße – €",
                                  "enc1:",
                                  std::string(1000, 'p'),
                                  std::string("a\0b", 3)};
    for (const auto& klar : faelle) {
        const std::string gespeichert = protect_secret(klar, schluessel);
        EXPECT_TRUE(gespeichert.starts_with("enc1:")) << gespeichert;
        // Shorter texts prove nothing: "x" may occur in the encoded text by chance, and "enc1:",
        // five long, is the prefix itself.
        if (klar.size() > 5) {
            EXPECT_EQ(gespeichert.find(klar), std::string::npos) << klar;
        }
        EXPECT_NE(protect_secret(klar, schluessel), gespeichert) << "fresh nonce each time";
        EXPECT_EQ(reveal_secret(gespeichert, schluessel), klar);
    }
    // An empty password is stored as empty, without prefix.
    EXPECT_EQ(protect_secret("", schluessel), "");

    struct stat st {};
    ASSERT_EQ(::stat((schluessel / "secret.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    EXPECT_EQ(std::distance(fs::directory_iterator(schluessel), fs::directory_iterator()), 1)
        << "no temporary file left";
}

TEST(Geheimnis, AlteKlartexteUndUnlesbares) {
    Ordner hier, anderer_pc, leer;
    const std::string gespeichert = protect_secret("geheim", hier.pfad);
    // Called only for its side effect, a different key in that directory; without it the case
    // would be the same as having no key.
    protect_secret("anderes", anderer_pc.pfad);

    std::string gekippt = gespeichert;
    // Index 10 lies behind the five characters of the prefix, so the payload is changed and the
    // text is still taken as protected. The choice of two letters makes sure that the character
    // really differs.
    gekippt[10] = gekippt[10] == 'A' ? 'B' : 'A';
    const std::pair<std::string, fs::path> faelle[] = {
        {"", hier.pfad},
        {"geheim", hier.pfad},           // stored before protection existed
        {"enc1", hier.pfad},             // no prefix: taken as a plain password
        {gespeichert, anderer_pc.pfad},  // another PC's key
        {gespeichert, leer.pfad},        // no key at all
        {gekippt, hier.pfad},            // damaged
        {gespeichert.substr(0, 20), hier.pfad},
        {"enc1:", hier.pfad},
        {"enc1:!!!!", hier.pfad},
        {gespeichert + "=", hier.pfad},
    };
    // Matches faelle by index. Text without the full prefix comes back unchanged; whatever has the
    // prefix but cannot be decrypted gives an empty string, not an exception.
    const std::string erwartet[] = {"", "geheim", "enc1", "", "", "", "", "", "", ""};
    for (size_t i = 0; i < std::size(faelle); ++i)
        EXPECT_EQ(reveal_secret(faelle[i].first, faelle[i].second), erwartet[i]) << i;
    EXPECT_FALSE(fs::exists(leer.pfad / "secret.key")) << "reading makes no key";
}

TEST(Geheimnis, GleichzeitigErsterGebrauchEinSchluessel) {
    Ordner o;
    std::vector<std::string> ergebnis(8);
    {
        // The jthreads join when this block ends, so all results are written before they are read.
        // Each thread writes only its own element, and the vector keeps its size meanwhile.
        std::vector<std::jthread> threads;
        for (size_t i = 0; i < ergebnis.size(); ++i)
            threads.emplace_back(
                [&, i] { ergebnis[i] = protect_secret("pw" + std::to_string(i), o.pfad); });
    }
    // Had two threads gone on with different keys, the values made with the one not on disk would
    // come back empty.
    for (size_t i = 0; i < ergebnis.size(); ++i)
        EXPECT_EQ(reveal_secret(ergebnis[i], o.pfad), "pw" + std::to_string(i));
}
