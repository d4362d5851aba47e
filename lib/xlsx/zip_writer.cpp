/*
 * Packs named parts into a zip in a libzip memory buffer and returns its bytes. The order is
 * fixed: create the buffer, open an archive on it, add the parts, close the archive, then read the
 * buffer back. The parts are compressed at the close. Owning pointers free the libzip objects when
 * a step throws and are released where libzip has taken over.
 */
#include "lib/xlsx/zip_writer.hpp"

#include <zip.h>

#include <memory>

#include "lib/xlsx/writer.hpp"

namespace xlsx {

namespace {

struct SourceFree {
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};
struct ArchiveDiscard {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using Source = std::unique_ptr<zip_source_t, SourceFree>;
using Archive = std::unique_ptr<zip_t, ArchiveDiscard>;

// The message is copied before zip_error_fini, which may free its text.
[[noreturn]] void fail(const std::string& what, zip_error_t* e) {
    const std::string msg = what + ": " + zip_error_strerror(e);
    zip_error_fini(e);
    throw WriteError(msg);
}

[[noreturn]] void fail(const std::string& what, zip_t* z) {
    throw WriteError(what + ": " + zip_strerror(z));
}

}  // namespace

std::string zip_parts(const std::vector<ZipPart>& parts, int level) {
    zip_error_t err;
    zip_error_init(&err);
    Source buffer(zip_source_buffer_create(nullptr, 0, 0, &err));
    if (!buffer) fail("zip buffer", &err);
    Archive archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &err));
    if (!archive) fail("zip open", &err);
    zip_error_fini(&err);
    // the archive owns the buffer now; one more reference keeps it readable after closing
    zip_source_keep(buffer.get());

    for (const ZipPart& p : parts) {
        // the contents stay in `parts` until the archive is closed
        Source s(zip_source_buffer(archive.get(), p.content.data(), p.content.size(), 0));
        if (!s) fail("zip part " + p.name, archive.get());
        const zip_int64_t i =
            zip_file_add(archive.get(), p.name.c_str(), s.get(), ZIP_FL_ENC_UTF_8);
        // A refused add leaves the source with the caller, so `s` must still own it here.
        if (i < 0) fail("zip part " + p.name, archive.get());
        s.release();  // taken over by the archive
        if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE,
                                     static_cast<zip_uint32_t>(level)) < 0)
            fail("zip compression", archive.get());
    }
    // A failed close leaves the archive allocated, so `archive` still owns it and discards it;
    // after a successful one a discard would touch freed memory.
    if (zip_close(archive.get()) < 0) fail("zip close", archive.get());
    archive.release();  // closed and freed

    zip_stat_t st;
    if (zip_source_stat(buffer.get(), &st) < 0 || !(st.valid & ZIP_STAT_SIZE))
        throw WriteError("zip size unknown");
    if (zip_source_open(buffer.get()) < 0) throw WriteError("zip buffer cannot be read");
    std::string out(static_cast<size_t>(st.size), '\0');
    const zip_int64_t n = zip_source_read(buffer.get(), out.data(), st.size);
    zip_source_close(buffer.get());
    // A single read asks for the whole size, so fewer bytes are a failure; otherwise the string
    // would end in zeros.
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) throw WriteError("zip buffer short");
    return out;
}

}  // namespace xlsx
