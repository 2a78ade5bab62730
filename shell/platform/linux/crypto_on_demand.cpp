// The libcrypto functions the program uses, loaded the first time one is called: only an import
// (package hashes) and an update (signature, tree hashes) need them, never a start.
#include <openssl/evp.h>

#include "shell/platform/linux/on_demand_forward.h"
#include "shell/platform/linux/on_demand_library.h"

namespace {
constinit tibbly::platform::linux_desktop::OnDemandLibrary crypto(TIBBLY_CRYPTO_SONAME);
}  // namespace

// Each fails as the real one fails: null contexts and keys, 0 for "not done".
TIBBLY_FORWARD(crypto, EVP_MD_CTX*, EVP_MD_CTX_new, (void), (), nullptr)
TIBBLY_FORWARD_VOID(crypto, EVP_MD_CTX_free, (EVP_MD_CTX * ctx), (ctx), (void)ctx)
TIBBLY_FORWARD(crypto, const EVP_MD*, EVP_sha256, (void), (), nullptr)
TIBBLY_FORWARD(crypto, const EVP_MD*, EVP_blake2b512, (void), (), nullptr)
TIBBLY_FORWARD(crypto, int, EVP_DigestInit_ex, (EVP_MD_CTX * ctx, const EVP_MD* type, ENGINE* engine),
               (ctx, type, engine), 0)
TIBBLY_FORWARD(crypto, int, EVP_DigestUpdate, (EVP_MD_CTX * ctx, const void* data, size_t count), (ctx, data, count), 0)
TIBBLY_FORWARD(crypto, int, EVP_DigestFinal_ex, (EVP_MD_CTX * ctx, unsigned char* md, unsigned int* size),
               (ctx, md, size), 0)
TIBBLY_FORWARD(crypto, int, EVP_Digest,
               (const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type,
                ENGINE* engine),
               (data, count, md, size, type, engine), 0)
TIBBLY_FORWARD(crypto, EVP_PKEY*, EVP_PKEY_new_raw_public_key,
               (int type, ENGINE* engine, const unsigned char* key, size_t length), (type, engine, key, length),
               nullptr)
TIBBLY_FORWARD_VOID(crypto, EVP_PKEY_free, (EVP_PKEY * key), (key), (void)key)
TIBBLY_FORWARD(crypto, int, EVP_DigestVerifyInit,
               (EVP_MD_CTX * ctx, EVP_PKEY_CTX** pctx, const EVP_MD* type, ENGINE* engine, EVP_PKEY* key),
               (ctx, pctx, type, engine, key), 0)
TIBBLY_FORWARD(crypto, int, EVP_DigestVerify,
               (EVP_MD_CTX * ctx, const unsigned char* signature, size_t signatureLength, const unsigned char* data,
                size_t length),
               (ctx, signature, signatureLength, data, length), 0)
