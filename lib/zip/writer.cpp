/*
 * Builds a zip in a libzip memory buffer over several calls. Adding hands libzip only a pointer to
 * the content; finish() compresses everything at the close and copies the bytes out of the buffer.
 * `archive_` doubles as the state: once finish() has closed it, it is null, and add_view() and
 * finish() throw std::logic_error.
 */
#include "lib/zip/writer.hpp"

#include <zip.h>

#include <stdexcept>

namespace archive {

namespace {

[[noreturn]] void fail(zip_error_t* e) {
    const std::string msg = std::string("ZIP-Archiv: ") + zip_error_strerror(e);
    throw std::runtime_error(msg);
}

}  // namespace

Writer::Writer(int level) : level_(level) {
    zip_error_t e;
    zip_error_init(&e);
    buffer_ = zip_source_buffer_create(nullptr, 0, 0, &e);
    if (!buffer_) fail(&e);
    // the buffer outlives the archive: finish() reads the bytes from it
    zip_source_keep(buffer_);
    archive_ = zip_open_from_source(buffer_, ZIP_TRUNCATE, &e);
    if (!archive_) {
        // Two references are held, one from the create and one from the keep, and a failed open
        // takes neither. The destructor does not run after a throwing constructor.
        zip_source_free(buffer_);
        zip_source_free(buffer_);
        buffer_ = nullptr;
        fail(&e);
    }
}

Writer::~Writer() {
    if (archive_) zip_discard(archive_);
    if (buffer_) zip_source_free(buffer_);
}

void Writer::add(std::string_view name, std::string content) {
    // A deque leaves its elements in place on push_back, so views of earlier contents stay valid,
    // even those of short strings stored inside the object.
    owned_.push_back(std::move(content));
    add_view(name, owned_.back());
}

void Writer::add_view(std::string_view name, std::string_view content) {
    if (!archive_) throw std::logic_error("archive::Writer already finished");
    zip_source_t* s = zip_source_buffer(archive_, content.data(), content.size(), 0);
    if (!s) fail(zip_get_error(archive_));
    // ZIP_FL_OVERWRITE makes a second entry of the same name replace the first.
    const zip_int64_t i =
        zip_file_add(archive_, std::string(name).c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (i < 0) {
        zip_source_free(s);
        fail(zip_get_error(archive_));
    }
    if (zip_set_file_compression(archive_, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(level_)) != 0)
        fail(zip_get_error(archive_));
}

std::string Writer::finish() {
    if (!archive_) throw std::logic_error("archive::Writer already finished");
    if (zip_close(archive_) != 0) fail(zip_get_error(archive_));
    archive_ = nullptr;
    owned_.clear();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(buffer_, &st) != 0 || zip_source_open(buffer_) != 0)
        fail(zip_source_error(buffer_));
    std::string out(static_cast<size_t>(st.size), '\0');
    zip_uint64_t done = 0;
    // A read may return less than asked, so 10 bytes can come as 6 and then 4. Zero before the end
    // counts as failure, or the loop would never finish.
    while (done < st.size) {
        const zip_int64_t n = zip_source_read(buffer_, out.data() + done, st.size - done);
        if (n <= 0) {
            zip_source_close(buffer_);
            fail(zip_source_error(buffer_));
        }
        done += static_cast<zip_uint64_t>(n);
    }
    zip_source_close(buffer_);
    return out;
}

}  // namespace archive
