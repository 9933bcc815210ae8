/*
 * Computes SHA-256 step by step through libcrypto functions looked up at run time. A stream owns
 * one digest context and a count of the bytes fed to it, and the two must change together, since
 * the count tells how far the digest has come. Reading the digest works on a copy of the context,
 * so feeding can continue afterwards.
 */
#include "services/downloads/sha256_stream.h"

#include <QFile>

#include "services/common/lib_crypto.h"

namespace {
// libcrypto is opened on the first use of a stream, not at start-up.
const LibCrypto::Functions &libCrypto()
{
    return LibCrypto::functions();
}
} // namespace

void Sha256Stream::Deleter::operator()(evp_md_ctx_st *context) const
{
    libCrypto().EVP_MD_CTX_free(context);
}

Sha256Stream::Sha256Stream() : m_context(libCrypto().EVP_MD_CTX_new())
{
    reset();
}

// A move hands over the context and leaves the source without one, though its length stays; give
// such a source a new stream by move before using it again.
Sha256Stream::~Sha256Stream() = default;
Sha256Stream::Sha256Stream(Sha256Stream &&) noexcept = default;
Sha256Stream &Sha256Stream::operator=(Sha256Stream &&) noexcept = default;

// Duplicates the digest state into a context of its own, so both streams can continue separately
// from the same point.
Sha256Stream::Sha256Stream(const Sha256Stream &other)
    : m_context(libCrypto().EVP_MD_CTX_new()), m_length(other.m_length)
{
    libCrypto().EVP_MD_CTX_copy_ex(m_context.get(), other.m_context.get());
}

Sha256Stream &Sha256Stream::operator=(const Sha256Stream &other)
{
    if (this != &other) {
        libCrypto().EVP_MD_CTX_copy_ex(m_context.get(), other.m_context.get());
        m_length = other.m_length;
    }
    return *this;
}

void Sha256Stream::reset()
{
    libCrypto().EVP_DigestInit_ex(m_context.get(), libCrypto().EVP_sha256(), nullptr);
    m_length = 0;
}

void Sha256Stream::update(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    libCrypto().EVP_DigestUpdate(m_context.get(), bytes.data(), size_t(bytes.size()));
    m_length += bytes.size();
}

QString Sha256Stream::hexDigest() const
{
    // Finalising ends a context's use for further updates, so it is done on a temporary copy.
    std::unique_ptr<evp_md_ctx_st, Deleter> copy(libCrypto().EVP_MD_CTX_new());
    libCrypto().EVP_MD_CTX_copy_ex(copy.get(), m_context.get());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    libCrypto().EVP_DigestFinal_ex(copy.get(), digest, &size);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(size)).toHex());
}

std::optional<Sha256Stream> Sha256Stream::ofFile(const QString &path, qint64 length)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Sha256Stream stream;
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    qint64 left = length < 0 ? std::numeric_limits<qint64>::max() : length;
    // For a length of 10 MiB the reads are 4, 4 and 2 MiB; a length of 0 reads nothing and gives
    // the empty stream.
    while (left > 0) {
        const qint64 got = file.read(block.data(), std::min<qint64>(block.size(), left));
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        stream.update(QByteArrayView(block.constData(), got));
        left -= got;
    }
    // A file shorter than the requested length ends the loop early and counts as a failure.
    if (length >= 0 && stream.length() != length)
        return std::nullopt;
    return stream;
}
