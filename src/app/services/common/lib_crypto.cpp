// Opens OpenSSL's libcrypto on its first use and looks up the functions the studio calls.
#include "services/common/lib_crypto.h"

#include <QtGlobal>

#include <dlfcn.h>

#ifndef HALVEX_LIBCRYPTO_SONAME
#error "HALVEX_LIBCRYPTO_SONAME names the libcrypto to open (set by src/app/CMakeLists.txt)"
#endif

namespace LibCrypto {

namespace {

template<typename Function>
void resolveCryptoFunction(void *library, Function &slot, const char *name)
{
    slot = reinterpret_cast<Function>(dlsym(library, name));
    if (!slot)
        qFatal("The studio needs %s from %s, which does not have it: %s", name, HALVEX_LIBCRYPTO_SONAME, dlerror());
}

Functions openLibCrypto()
{
    // Local: its symbols stay out of the process's global scope, where every later
    // symbol lookup would pass them.
    void *library = dlopen(HALVEX_LIBCRYPTO_SONAME, RTLD_LAZY | RTLD_LOCAL);
    if (!library)
        qFatal("The studio needs OpenSSL's %s, which could not be opened: %s", HALVEX_LIBCRYPTO_SONAME, dlerror());
    Functions functions{};
#define HALVEX_RESOLVE(name) resolveCryptoFunction(library, functions.name, #name)
    HALVEX_RESOLVE(EVP_MD_CTX_new);
    HALVEX_RESOLVE(EVP_MD_CTX_free);
    HALVEX_RESOLVE(EVP_MD_CTX_copy_ex);
    HALVEX_RESOLVE(EVP_sha256);
    HALVEX_RESOLVE(EVP_DigestInit_ex);
    HALVEX_RESOLVE(EVP_DigestUpdate);
    HALVEX_RESOLVE(EVP_DigestFinal_ex);
    HALVEX_RESOLVE(EVP_EncodeBlock);
    HALVEX_RESOLVE(EVP_DecodeBlock);
#undef HALVEX_RESOLVE
    return functions; // the library stays open for the life of the process
}

} // namespace

const Functions &functions()
{
    static const Functions table = openLibCrypto();
    return table;
}

const char *libraryName()
{
    return HALVEX_LIBCRYPTO_SONAME;
}

} // namespace LibCrypto
