#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

struct evp_md_ctx_st;

// SHA-256 fed as the bytes go by (OpenSSL's EVP, several times faster than
// QCryptographicHash), so a file is verified the moment its last byte is written.
class Sha256Stream
{
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(Sha256Stream &&) noexcept;
    Sha256Stream &operator=(Sha256Stream &&) noexcept;
    Sha256Stream(const Sha256Stream &other);
    Sha256Stream &operator=(const Sha256Stream &other);

    void reset();
    void update(QByteArrayView bytes);
    // Bytes fed since the last reset.
    qint64 length() const { return m_length; }
    // The digest of what was fed so far, lower-case hexadecimal; the stream goes on.
    QString hexDigest() const;

    // The stream over a file's first `length` bytes (all of it when -1), read in blocks;
    // none when the file cannot be read. Meant for a worker thread.
    static std::optional<Sha256Stream> ofFile(const QString &path, qint64 length = -1);

private:
    struct Deleter
    {
        void operator()(evp_md_ctx_st *context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Deleter> m_context;
    qint64 m_length = 0;
};
