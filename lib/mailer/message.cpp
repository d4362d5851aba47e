/*
 * Builds a MIME mail message with GMime and writes it out as bytes. Headers are added one call at
 * a time and the body is set as plain text, text plus HTML, or text plus attachments; serialize()
 * then renders the whole object. Next to the GMime message a list of cleaned, unencoded header
 * values is kept, and header() reads from that list because GMime's own copy may be encoded or
 * folded. Each method that changes a header must therefore update both.
 */
#include "lib/mailer/message.hpp"

#include <gmime/gmime.h>
#include <openssl/evp.h>

#include <algorithm>

#include <mutex>
#include <stdexcept>
#include <utility>

#include "lib/text/unicode.hpp"

namespace mailer {

namespace {

struct Unref {
    void operator()(void* p) const {
        if (p) g_object_unref(p);
    }
};
// Holds one GObject reference. GMime containers take their own reference to what is put into them,
// so letting a Ref expire afterwards leaves the container's content alive.
template <class T>
using Ref = std::unique_ptr<T, Unref>;

struct GFree {
    void operator()(char* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFree>;

// A header value holds no line break (nor NUL, which would cut the C string).
std::string clean(std::string_view v) {
    // Bytes are replaced one for one, so "a\r\nBcc: b" becomes "a  Bcc: b" and cannot begin a
    // second header.
    std::string r(v);
    for (char& c : r)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    return r;
}

bool ascii(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Where the address piece that begins at `start` ends: at "," or ";" outside quotes and
// angle brackets.
size_t piece_end(const std::string& v, size_t start) {
    // In `"A, B" <a@b>, c@d` the comma at index 2 lies inside quotes and is passed over; the
    // result is 12, the comma after the bracket.
    bool quoted = false, angle = false;
    for (size_t i = start; i < v.size(); ++i) {
        const char c = v[i];
        if (c == '"' && !angle)
            quoted = !quoted;
        else if (c == '<' && !quoted)
            angle = true;
        else if (c == '>' && !quoted)
            angle = false;
        else if ((c == ',' || c == ';') && !quoted && !angle)
            return i;
    }
    return v.size();
}

// Each piece keeps its form; a non-ASCII display name before "<" becomes an encoded phrase,
// since raw 8-bit headers would need SMTPUTF8.
std::string encode_address_text(const std::string& v) {
    std::string out;
    size_t start = 0;
    // A trailing separator leaves start equal to v.size(), which gives one last empty piece;
    // without one, start ends up past the size and the loop stops. Separators are copied as they
    // were, so commas and semicolons survive.
    while (start <= v.size()) {
        const size_t end = piece_end(v, start);
        std::string piece = v.substr(start, end - start);
        const size_t lt = piece.rfind('<');
        if (!ascii(piece) && lt != std::string::npos) {
            std::string name = piece.substr(0, lt);
            const size_t a = name.find_first_not_of(" \t");
            const size_t b = name.find_last_not_of(" \t");
            const std::string lead = a == std::string::npos ? name : name.substr(0, a);
            name = a == std::string::npos ? "" : name.substr(a, b - a + 1);
            // The quotes are syntax, not part of the name, and would otherwise be encoded into it.
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
                name = name.substr(1, name.size() - 2);
            GText enc(g_mime_utils_header_encode_phrase(nullptr, name.c_str(), "utf-8"));
            piece = lead + enc.get() + " " + piece.substr(lt);
        }
        out += piece;
        if (end < v.size()) out += v[end];
        start = end + 1;
    }
    return out;
}

// Returns a new reference that the caller must release or hand on; the part keeps its own
// references to the wrapper and, through it, the stream.
GMimeObject* text_part(const char* subtype, std::string_view content) {
    GMimePart* p = g_mime_part_new_with_type("text", subtype);
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(p), "charset", "utf-8");
    Ref<GMimeStream> s(g_mime_stream_mem_new_with_buffer(content.data(), content.size()));
    Ref<GMimeDataWrapper> w(
        g_mime_data_wrapper_new_with_stream(s.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(p, w.get());
    // quoted-printable or base64 where a line would pass 998 octets or 8 bits would travel
    g_mime_part_set_content_encoding(
        p, g_mime_part_get_best_content_encoding(p, GMIME_ENCODING_CONSTRAINT_7BIT));
    return GMIME_OBJECT(p);
}

// Base64 in lines of 76 characters, each ended by LF (the writer gives them its line ends).
std::string base64_lines(std::string_view data) {
    static constexpr char ABC[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    const size_t n = data.size();
    // 57 input bytes make 19 groups, or 76 characters, and one LF. For n = 58 this reserves 80 + 2
    // + 1 = 83 bytes while 82 are written; the resize at the end trims the surplus.
    std::string out((n + 2) / 3 * 4 + (n + 56) / 57 + 1, '\0');
    char* o = out.data();
    size_t i = 0, in_line = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        o[0] = ABC[v >> 18];
        o[1] = ABC[(v >> 12) & 63];
        o[2] = ABC[(v >> 6) & 63];
        o[3] = ABC[v & 63];
        o += 4;
        if (++in_line == 19) {
            *o++ = '\n';
            in_line = 0;
        }
    }
    if (i < n) {
        // One or two bytes remain, and missing ones count as zero bits: "M" becomes "TQ==" and
        // "Ma" becomes "TWE=".
        const unsigned v = (in[i] << 16) | (i + 1 < n ? in[i + 1] << 8 : 0);
        o[0] = ABC[v >> 18];
        o[1] = ABC[(v >> 12) & 63];
        o[2] = i + 1 < n ? ABC[(v >> 6) & 63] : '=';
        o[3] = '=';
        o += 4;
        ++in_line;
    }
    // Ends a partly filled line only. A full line already got its LF in the loop, and empty input
    // stays empty.
    if (in_line) *o++ = '\n';
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

GMimeObject* attachment_part(const Attachment& a) {
    GMimePart* p = g_mime_part_new_with_type(a.type.c_str(), a.subtype.c_str());
    g_mime_part_set_filename(p, clean(a.filename).c_str());
    // handed over encoded already: writing the message then copies instead of encoding
    const std::string encoded = base64_lines(a.data);
    Ref<GMimeStream> s(g_mime_stream_mem_new_with_buffer(encoded.data(), encoded.size()));
    // Wrapper and part must both say base64. If the wrapper were left at the default, GMime would
    // take the text for raw data and encode it a second time.
    Ref<GMimeDataWrapper> w(
        g_mime_data_wrapper_new_with_stream(s.get(), GMIME_CONTENT_ENCODING_BASE64));
    g_mime_part_set_content(p, w.get());
    g_mime_part_set_content_encoding(p, GMIME_CONTENT_ENCODING_BASE64);
    return GMIME_OBJECT(p);
}

}  // namespace

void init() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

struct Message::Impl {
    Ref<GMimeMessage> msg;
    // Cleaned values in the order they were added, before any encoding; repeated names stay
    // separate entries.
    std::vector<std::pair<std::string, std::string>> headers;

    GMimeObject* obj() const { return GMIME_OBJECT(msg.get()); }
    // Takes over the caller's reference: the message adds its own, then the caller's is dropped.
    // Setting a body again replaces the earlier one.
    void body(GMimeObject* part) {
        g_mime_message_set_mime_part(msg.get(), part);
        g_object_unref(part);
    }
};

Message::Message() : impl_(std::make_unique<Impl>()) {
    init();
    // GMime must be initialised before this call. FALSE keeps it from imposing its own header
    // order.
    impl_->msg.reset(g_mime_message_new(FALSE));
}
Message::~Message() = default;
// A moved-from message has no Impl left and may only be assigned to or destroyed.
Message::Message(Message&&) noexcept = default;
Message& Message::operator=(Message&&) noexcept = default;

void Message::add_text(std::string_view name, std::string_view value) {
    const std::string n = clean(name), v = clean(value);
    g_mime_object_append_header(impl_->obj(), n.c_str(), v.c_str(), "utf-8");
    impl_->headers.emplace_back(n, v);
}

void Message::replace_text(std::string_view name, std::string_view value) {
    const std::string n = clean(name), v = clean(value);
    g_mime_object_set_header(impl_->obj(), n.c_str(), v.c_str(), "utf-8");
    // Names match without regard to case and the first entry is updated, the one header() returns;
    // an unknown name is appended instead.
    for (auto& [hn, hv] : impl_->headers)
        if (g_ascii_strcasecmp(hn.c_str(), n.c_str()) == 0) return void(hv = v);
    impl_->headers.emplace_back(n, v);
}

void Message::add_addresses(std::string_view name, std::string_view value) {
    const std::string n = clean(name), v = clean(value);
    g_mime_object_append_header(impl_->obj(), n.c_str(), v.c_str(), "utf-8");
    // GMime re-parses address headers and writes its reading back, which changes separators
    // and loses names: the raw value is ours
    GMimeHeaderList* list = g_mime_object_get_header_list(impl_->obj());
    GMimeHeader* h = g_mime_header_list_get_header_at(list, g_mime_header_list_get_count(list) - 1);
    const std::string line = n + ": " + (ascii(v) ? v : encode_address_text(v));
    GText folded(g_mime_utils_unstructured_header_fold(nullptr, nullptr, line.c_str()));
    // The name was included so that folding counts its width. Skipping n.size() + 1 characters
    // drops it and the colon: for "To: a@b" the pointer moves by 3 and leaves " a@b".
    g_mime_header_set_raw_value(h, folded.get() + n.size() + 1);
    impl_->headers.emplace_back(n, v);
}

void Message::add_mailbox(std::string_view name, std::string_view display,
                          std::string_view address) {
    const std::string n = clean(name), d = clean(display), a = clean(address);
    GMimeAddressType typ;
    // The comparison is case-sensitive, and any other name throws before the message is touched.
    if (n == "From")
        typ = GMIME_ADDRESS_TYPE_FROM;
    else if (n == "Reply-To")
        typ = GMIME_ADDRESS_TYPE_REPLY_TO;
    else if (n == "Sender")
        typ = GMIME_ADDRESS_TYPE_SENDER;
    else
        throw std::invalid_argument("no mailbox header: " + n);
    Ref<InternetAddress> box(
        internet_address_mailbox_new(d.empty() ? nullptr : d.c_str(), a.c_str()));
    internet_address_list_add(g_mime_message_get_addresses(impl_->msg.get(), typ), box.get());
    if (typ == GMIME_ADDRESS_TYPE_FROM) sender_ = a;
    impl_->headers.emplace_back(n, d.empty() ? a : d + " <" + a + ">");
}

void Message::add_date() {
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(impl_->msg.get(), now);
    g_date_time_unref(now);
    // Read back from GMime because the date text is formatted there, so this has to follow
    // g_mime_message_set_date.
    impl_->headers.emplace_back("Date", g_mime_object_get_header(impl_->obj(), "Date"));
}

void Message::add_message_id(std::string_view domain) {
    GText id(g_mime_utils_generate_message_id(clean(domain).c_str()));
    const std::string v = "<" + std::string(id.get()) + ">";
    g_mime_object_append_header(impl_->obj(), "Message-ID", v.c_str(), nullptr);
    impl_->headers.emplace_back("Message-ID", v);
}

void Message::set_text(std::string_view plain) {
    impl_->body(text_part("plain", plain));
}

void Message::set_alternative(std::string_view plain, std::string_view html) {
    GMimeMultipart* mp = g_mime_multipart_new_with_subtype("alternative");
    // Order matters: in multipart/alternative the last part is the preferred one, so plain text
    // comes first and HTML second.
    Ref<GMimeObject> a(text_part("plain", plain)), b(text_part("html", html));
    g_mime_multipart_add(mp, a.get());
    g_mime_multipart_add(mp, b.get());
    impl_->body(GMIME_OBJECT(mp));
}

void Message::set_mixed(std::string_view plain, const std::vector<Attachment>& attachments) {
    if (attachments.empty()) return set_text(plain);
    GMimeMultipart* mp = g_mime_multipart_new_with_subtype("mixed");
    Ref<GMimeObject> t(text_part("plain", plain));
    g_mime_multipart_add(mp, t.get());
    for (const Attachment& a : attachments) {
        Ref<GMimeObject> p(attachment_part(a));
        g_mime_multipart_add(mp, p.get());
    }
    impl_->body(GMIME_OBJECT(mp));
}

std::string Message::header(std::string_view name) const {
    // Returns the first match, so a repeated header shows its earliest value; a missing header and
    // an empty one both give an empty string.
    for (const auto& [n, v] : impl_->headers)
        if (g_ascii_strcasecmp(n.c_str(), std::string(name).c_str()) == 0) return v;
    return {};
}

std::string Message::serialize(bool crlf) const {
    GMimeFormatOptions* f = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(
        f, crlf ? GMIME_NEWLINE_FORMAT_DOS : GMIME_NEWLINE_FORMAT_UNIX);
    Ref<GMimeStream> mem(g_mime_stream_mem_new());
    const ssize_t n = g_mime_object_write_to_stream(impl_->obj(), f, mem.get());
    // Freed before the result is checked, so the throw below does not leak it.
    g_mime_format_options_free(f);
    if (n < 0) throw std::runtime_error("Nachricht nicht schreibbar");
    GByteArray* ba = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
    // The byte array belongs to the stream, so it is copied out before `mem` is released.
    return std::string(reinterpret_cast<const char*>(ba->data), ba->len);
}

// Cuts at each comma or semicolon and, unlike piece_end, ignores quotes, so it suits lists of bare
// addresses. Blank pieces are dropped: "a@b; ,c@d" gives "a@b" and "c@d".
std::vector<std::string> split_addresses(std::string_view text) {
    std::vector<std::string> r;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(",;", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view p = text::strip(text.substr(start, end - start));
        if (!p.empty()) r.emplace_back(p);
        start = end + 1;
    }
    return r;
}

}  // namespace mailer
