/*
 * Keeps one process-wide registry of font aliases and loaded font files, guarded by a
 * reader/writer lock. add_font_file reads a file's family and weight and hands the file to
 * fontconfig; register_font then ties an alias to such a face. font_face and bold_face resolve
 * aliases under a shared lock and derive a face from the name itself when nothing is registered.
 */
#include "lib/pdf/fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace pdf {

namespace {

struct Registry {
    std::shared_mutex mutex;
    std::map<std::string, FontFace> faces;
    // Maps an alias to another alias, not to a face, so the bold face is looked up in faces at the
    // time of use.
    std::map<std::string, std::string> bold_of;
    std::map<std::string, FontFace> files;  // path -> face, each added to fontconfig once
};

Registry& registry() {
    static Registry r;
    return r;
}

std::atomic<unsigned> generation{0};

struct PatternFree {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};

// Reduces fontconfig's scale to three weights: a medium face counts as 400, demibold and heavier
// as 700.
int pango_weight(int fc_weight) {
    return fc_weight >= FC_WEIGHT_DEMIBOLD ? 700 : (fc_weight <= FC_WEIGHT_LIGHT ? 300 : 400);
}

}  // namespace

std::optional<FontFace> add_font_file(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    auto& r = registry();
    {
        std::shared_lock lock(r.mutex);
        auto it = r.files.find(path);
        if (it != r.files.end()) return it->second;
    }
    // The file is parsed without the lock, so other threads can go on resolving fonts meanwhile.
    int count = 0;
    std::unique_ptr<FcPattern, PatternFree> pat(
        FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &count));
    if (!pat) return std::nullopt;
    FcChar8* family = nullptr;
    if (FcPatternGetString(pat.get(), FC_FAMILY, 0, &family) != FcResultMatch || !family)
        return std::nullopt;
    int weight = FC_WEIGHT_REGULAR;
    FcPatternGetInteger(pat.get(), FC_WEIGHT, 0, &weight);
    FontFace face{reinterpret_cast<const char*>(family), pango_weight(weight)};

    std::unique_lock lock(r.mutex);
    // Another thread may have added the same path since the shared lock was released; its entry is
    // used, so fontconfig gets the file once.
    if (auto it = r.files.find(path); it != r.files.end()) return it->second;
    FcInit();
    if (!FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str())))
        return std::nullopt;
    // Only successes are remembered; a path that failed is tried again on the next call.
    r.files.emplace(path, face);
    ++generation;
    return face;
}

void register_font(const std::string& alias, const FontFace& face, const std::string& bold_alias) {
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    r.faces[alias] = face;
    if (!bold_alias.empty()) r.bold_of[alias] = bold_alias;
}

FontFace font_face(const std::string& alias) {
    auto& r = registry();
    {
        std::shared_lock lock(r.mutex);
        auto it = r.faces.find(alias);
        if (it != r.faces.end()) return it->second;
    }
    constexpr std::string_view suffix = "-Bold";
    // The strict comparison leaves a bare "-Bold" as a family name instead of yielding an empty
    // one.
    if (alias.size() > suffix.size() && alias.ends_with(suffix))
        return {alias.substr(0, alias.size() - suffix.size()), 700};
    return {alias, 400};
}

FontFace bold_face(const std::string& alias) {
    auto& r = registry();
    {
        std::shared_lock lock(r.mutex);
        auto it = r.bold_of.find(alias);
        if (it != r.bold_of.end()) {
            auto f = r.faces.find(it->second);
            if (f != r.faces.end()) return f->second;
        }
    }
    // Also reached when the bold alias has no registered face: the family stays and only the
    // weight is forced.
    FontFace f = font_face(alias);
    f.weight = 700;
    return f;
}

unsigned font_generation() {
    return generation.load();
}

}  // namespace pdf
