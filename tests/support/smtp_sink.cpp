#include "support/smtp_sink.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace quolix::testing {
namespace {

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) throw std::runtime_error("test certificate extension refused");
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

X509* make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, long serial) {
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    X509* signer = issuer ? issuer : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(signer));
    add_extension(cert, signer, NID_subject_key_identifier, "hash");
    if (issuer) {
        add_extension(cert, signer, NID_authority_key_identifier, "keyid:always");
        add_extension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        add_extension(cert, signer, NID_ext_key_usage, "serverAuth");
    } else {
        add_extension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    X509_sign(cert, issuer_key, EVP_sha256());
    return cert;
}

// One line of the client without its CR LF; false when the connection ended.
class SmtpConnection {
public:
    SmtpConnection(int fd, SSL_CTX* context) : fd_(fd), context_(context) {}
    ~SmtpConnection() {
        if (ssl_) SSL_free(ssl_);
    }
    bool start_tls() {
        ssl_ = SSL_new(context_);
        SSL_set_fd(ssl_, fd_);
        buffer_.clear();
        return SSL_accept(ssl_) == 1;
    }
    bool tls() const { return ssl_ != nullptr; }
    void send(const std::string& text) {
        if (ssl_) {
            SSL_write(ssl_, text.data(), static_cast<int>(text.size()));
        } else {
            ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
        }
    }
    bool read_line(std::string& line) {
        while (true) {
            auto end = buffer_.find("\r\n");
            if (end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return true;
            }
            char chunk[4096];
            const long got = ssl_ ? SSL_read(ssl_, chunk, sizeof chunk) : ::recv(fd_, chunk, sizeof chunk, 0);
            if (got <= 0) return false;
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

private:
    int fd_;
    SSL_CTX* context_;
    SSL* ssl_ = nullptr;
    std::string buffer_;
};

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string between_brackets(const std::string& line) {
    auto open = line.find('<');
    auto close = line.find('>', open);
    return open == std::string::npos || close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
}

std::string decode_base64(const std::string& text) {
    std::string out(text.size(), '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) return "";
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
    out.resize(static_cast<std::size_t>(length) - padding);
    return out;
}

}  // namespace

struct SmtpSink::Tls {
    SSL_CTX* context = nullptr;
    ~Tls() {
        if (context) SSL_CTX_free(context);
    }
};

SmtpSink::SmtpSink(SinkOptions options) : options_(std::move(options)), tls_(std::make_unique<Tls>()) {
    // A test authority and a certificate for 127.0.0.1 signed by it, made afresh for each sink.
    EVP_PKEY* ca_key = EVP_EC_gen("P-256");
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* ca = make_certificate(ca_key, "quolix test authority", nullptr, ca_key, 1);
    X509* cert = make_certificate(key, "127.0.0.1", ca, ca_key, 2);
    ca_file_ = dir_.path() / "ca.pem";
    FILE* file = std::fopen(ca_file_.c_str(), "w");
    PEM_write_X509(file, ca);
    std::fclose(file);
    tls_->context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(tls_->context, cert);
    SSL_CTX_use_PrivateKey(tls_->context, key);
    X509_free(cert);
    X509_free(ca);
    EVP_PKEY_free(key);
    EVP_PKEY_free(ca_key);

    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0) {
        throw std::runtime_error("the SMTP sink could not listen");
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

SmtpSink::~SmtpSink() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& session : sessions_) session.join();
    for (int fd : open_fds_) ::close(fd);
    ::close(listener_);
}

std::vector<ReceivedMail> SmtpSink::mails() const {
    std::lock_guard lock(mutex_);
    return mails_;
}

void SmtpSink::accept_loop() {
    while (!stopping_) {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(fd);
            return;
        }
        open_fds_.push_back(fd);
        sessions_.emplace_back([this, fd] {
            serve(fd);
            ::shutdown(fd, SHUT_RDWR);
        });
    }
}

void SmtpSink::serve(int fd) {
    SmtpConnection connection(fd, tls_->context);
    std::string line;
    if (options_.silent) {
        while (connection.read_line(line)) {
        }
        return;
    }
    if (options_.security == SinkSecurity::implicit_tls && !connection.start_tls()) return;
    connection.send("220 sink ESMTP ready\r\n");
    ReceivedMail mail;
    std::string login;
    while (connection.read_line(line)) {
        const std::string command = upper(line.substr(0, line.find(' ')));
        if (command == "EHLO") {
            std::string reply = "250-sink\r\n";
            if (options_.security == SinkSecurity::starttls && !connection.tls()) reply += "250-STARTTLS\r\n";
            connection.send(reply + "250-AUTH PLAIN\r\n250 8BITMIME\r\n");
        } else if (command == "HELO" || command == "NOOP" || command == "RSET") {
            connection.send("250 ok\r\n");
        } else if (command == "STARTTLS" && options_.security == SinkSecurity::starttls && !connection.tls()) {
            connection.send("220 go ahead\r\n");
            if (!connection.start_tls()) return;
        } else if (command == "AUTH") {
            std::string response = line.size() > 11 ? line.substr(11) : "";
            if (response.empty()) {
                connection.send("334 \r\n");
                if (!connection.read_line(response)) return;
            }
            login = decode_base64(response);
            if (!login.empty() && login.front() == '\0') login.erase(0, 1);  // no authorisation identity
            connection.send("235 2.7.0 authenticated\r\n");
        } else if (command == "MAIL") {
            ++mail_commands_;
            mail = ReceivedMail{.from = between_brackets(line), .over_tls = connection.tls(), .login = login};
            connection.send("250 ok\r\n");
        } else if (command == "RCPT") {
            const std::string to = between_brackets(line);
            if (options_.refused.contains(to)) {
                connection.send("550 5.1.1 no such mailbox here\r\n");
            } else {
                mail.to.push_back(to);
                connection.send("250 ok\r\n");
            }
        } else if (command == "DATA") {
            connection.send("354 end with a dot\r\n");
            while (connection.read_line(line) && line != ".") {
                if (!line.empty() && line.front() == '.') line.erase(0, 1);
                mail.data += line + "\r\n";
            }
            {
                std::lock_guard lock(mutex_);
                mails_.push_back(mail);
            }
            connection.send("250 ok: queued\r\n");
        } else if (command == "QUIT") {
            connection.send("221 bye\r\n");
            return;
        } else {
            connection.send("502 not here\r\n");
        }
    }
}

}  // namespace quolix::testing
