#pragma once

#include <openssl/evp.h>

// OpenSSL's libcrypto, opened the first time the studio hashes a download or codes
// Base64 (Sha256Stream, MediaCodec), not when the process starts: linked, it was the
// library that cost the loader most before the window could show (about 7 ms of CPU
// time of a cold start, a fifth of all symbol lookups), and the signed-out window never
// needs it.
namespace LibCrypto {

// The functions the studio calls, named as in OpenSSL.
struct Functions
{
    decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new;
    decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free;
    decltype(&::EVP_MD_CTX_copy_ex) EVP_MD_CTX_copy_ex;
    decltype(&::EVP_sha256) EVP_sha256;
    decltype(&::EVP_DigestInit_ex) EVP_DigestInit_ex;
    decltype(&::EVP_DigestUpdate) EVP_DigestUpdate;
    decltype(&::EVP_DigestFinal_ex) EVP_DigestFinal_ex;
    decltype(&::EVP_EncodeBlock) EVP_EncodeBlock;
    decltype(&::EVP_DecodeBlock) EVP_DecodeBlock;
};

// Opens the library on the first call, from any thread; the same table afterwards. A
// library that cannot be opened (it is a dependency of the package) ends the process
// with a message that names it.
const Functions &functions();

// The library's file name, as the loader looks it up.
const char *libraryName();

} // namespace LibCrypto
