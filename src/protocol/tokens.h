// The request tokens both sides derive from a user name U and password P. The client
// computes them at sign-in and first show; the service recomputes them to check requests.
#pragma once

#include <string>
#include <string_view>

#include "protocol/contract.h"

namespace vantrel::protocol {

// Lower-case hexadecimal MD5 (RFC 1321) of the bytes of `text` (UTF-8).
std::string md5hex(std::string_view text);

// md5hex(md5hex(U) + S1)
std::string usertoken(std::string_view user, const ProtocolContract& c);
// md5hex(md5hex(P) + S2)
std::string passtoken(std::string_view pass, const ProtocolContract& c);
// First 8 characters of md5hex(characters 11..32 of md5hex(md5hex(U + P))). No salt.
std::string viewtoken(std::string_view user, std::string_view pass);
// md5hex(usertoken + passtoken + S3)
std::string checkbase1(std::string_view usertok, std::string_view passtok,
                       const ProtocolContract& c);
// md5hex(checkbase1 + S4)
std::string checkbase2(std::string_view base1, const ProtocolContract& c);
// md5hex(checkbase1 + S + checkbase2): the connect request's check code.
std::string checkcode(std::string_view base1, std::string_view base2, const ProtocolContract& c);

}  // namespace vantrel::protocol
