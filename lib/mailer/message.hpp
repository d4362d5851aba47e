#pragma once
// MIME messages on GMime: headers in the order they are added, a plain or alternative body,
// attachments; written with CRLF for SMTP or LF for files. No header value can carry a line
// break, so none can start a header of its own.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mailer {

// Initializes GMime; once, before the first message (and before threads build messages).
void init();

struct Attachment {
    std::string filename;
    std::string data;
    std::string type = "application";
    std::string subtype = "pdf";
};

class Message {
  public:
    Message();
    ~Message();
    Message(Message&&) noexcept;
    Message& operator=(Message&&) noexcept;

    // Unstructured text (Subject); non-ASCII goes out as RFC 2047 encoded words.
    void add_text(std::string_view name, std::string_view value);
    // Replaces the first header of that name in place (adds it when missing).
    void replace_text(std::string_view name, std::string_view value);
    // An address text (To, Cc) written as given; RCPT recipients are its pieces.
    void add_addresses(std::string_view name, std::string_view value);
    // One mailbox (From, Reply-To): "name <address>", the bare address when name is empty.
    void add_mailbox(std::string_view name, std::string_view display, std::string_view address);
    // Date: now, in local time with its UTC offset.
    void add_date();
    // Message-ID: a new unique id at `domain`.
    void add_message_id(std::string_view domain);

    // The body: one text/plain part.
    void set_text(std::string_view plain);
    // multipart/alternative: text/plain, then text/html.
    void set_alternative(std::string_view plain, std::string_view html);
    // multipart/mixed: text/plain, then the attachments in order (text/plain alone without).
    void set_mixed(std::string_view plain, const std::vector<Attachment>& attachments);

    // The value of a header as added (first of that name), empty when absent.
    std::string header(std::string_view name) const;
    // The address of the From mailbox.
    const std::string& sender() const { return sender_; }

    // The whole message; line ends CRLF (`crlf`) or LF.
    std::string serialize(bool crlf = true) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string sender_;
};

// The pieces of an address text split at every "," and ";" (no regard to quoting), trimmed,
// empty ones dropped.
std::vector<std::string> split_addresses(std::string_view text);

}  // namespace mailer
