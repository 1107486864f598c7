/*
 * Computes lower-case hex MD5 digests through OpenSSL's EVP interface and chains them with the
 * contract's salts into the request tokens. The check values depend on one another: usertoken and
 * passtoken feed checkbase1, checkbase1 feeds checkbase2, and checkcode needs both bases.
 */
#include "protocol/tokens.h"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace vantrel::protocol {

std::string md5hex(std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int len = 0;
    // Throws runtime_error when OpenSSL cannot compute the digest. For MD5, len is 16, giving 32
    // hex characters.
    if (EVP_Digest(text.data(), text.size(), digest.data(), &len, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 digest unavailable");
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        // High nibble first, each nibble indexing the 16-character table.
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 0x0F]);
    }
    return out;
}

std::string usertoken(std::string_view user, const ProtocolContract& c) {
    return md5hex(md5hex(user) + c.salt1);
}

std::string passtoken(std::string_view pass, const ProtocolContract& c) {
    return md5hex(md5hex(pass) + c.salt2);
}

std::string viewtoken(std::string_view user, std::string_view pass) {
    std::string h1 = md5hex(std::string(user) + std::string(pass));
    // substr(10) keeps the last 22 of the 32 hex characters.
    std::string h2 = md5hex(h1).substr(10);
    // Only the first 8 hex characters of the final digest are returned.
    return md5hex(h2).substr(0, 8);
}

std::string checkbase1(std::string_view usertok, std::string_view passtok,
                       const ProtocolContract& c) {
    return md5hex(std::string(usertok) + std::string(passtok) + c.salt3);
}

std::string checkbase2(std::string_view base1, const ProtocolContract& c) {
    return md5hex(std::string(base1) + c.salt4);
}

std::string checkcode(std::string_view base1, std::string_view base2, const ProtocolContract& c) {
    return md5hex(std::string(base1) + c.checksalt + std::string(base2));
}

}  // namespace vantrel::protocol
