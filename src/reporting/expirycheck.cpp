/*
 * Asks the account service about expiry and turns its reply into an ExpiryCheck. runexpirycheck
 * posts the session's sign-in name and password to the language's date-check endpoint through
 * postwithfailover. readexpiryreply then classifies the text: one of the three refusal words ends
 * the session with a message, while a remaining-days reply of at most 3 days produces a balloon
 * warning.
 */
#include "reporting/expirycheck.h"

#include "app/textfields.h"
#include "platform/http/http.h"
#include "protocol/contract.h"
#include "service/accountservice.h"

namespace vantrel {

ExpiryCheck readexpiryreply(const std::string& reply, int expirywarnings, const Localizer& tr) {
    ExpiryCheck c;
    // Shared by the three refusal words. It sets the outcome, a fixed status text (English when
    // the language is languageenglish) and the message, then returns the result.
    auto end = [&](ExpiryCheck::Outcome outcome, std::string message) {
        c.outcome = outcome;
        c.status = tr.language() == languageenglish ? "Disconnected" : tr("", "已经断开");
        c.message = std::move(message);
        return c;
    };
    // Each refusal word must match the whole reply, with no trimming or case folding.
    if (reply == protocol::replyexpire) {
        return end(ExpiryCheck::Outcome::expired,
                   tr("This account has expired, please recharge in time to use",
                      "此帐户已过期，请及时充值后才能使用此功能"));
    }
    if (reply == protocol::replyuseup) {
        return end(ExpiryCheck::Outcome::usedup,
                   tr("This account free test time has run out, please register normal account",
                      "此帐户免费测试时间已经用完，请注册正式帐户"));
    }
    if (reply == protocol::replyerror) {
        return end(ExpiryCheck::Outcome::error,
                   tr("This account  exist error, please contact customer service",
                      "此帐户存在错误，请联系客服人员"));
    }
    // Refusals are reported whatever expirywarnings is; only the days warning is skipped once
    // expirywarnings exceeds 1.
    if (expirywarnings > 1) return c;

    auto parts = splitfields(reply, ":", 5);
    bool english = tr.language() == languageenglish;
    // The label and the expected phrase both go through foldcase so they compare alike. The phrase
    // only needs to appear somewhere inside the label.
    std::string label = foldcase(parts[0]);
    std::string wanted = foldcase(english ? std::string("remaind day") : tr("", "剩余天数"));
    long long days = 0;
    // Example: an English reply "remaind day:2" passes the label test and parses as 2, and since 2
    // is not above 3 it gives a warning. "remaind day:5" or a non-numeric count returns without
    // one. Zero and negative counts also warn.
    if (label.find(wanted) == std::string::npos || !todecimal(parts[1], days) || days > 3) return c;
    c.outcome = ExpiryCheck::Outcome::dayswarning;
    if (english) {
        c.balloontitle = "Expired prompt";
        // The raw field parts[1] is shown, not the parsed number, giving for example "Your Account
        // remaind day:2day,please top up in time".
        c.balloontext = "Your Account remaind day:" + parts[1] + "day,please top up in time";
    } else {
        c.balloontitle = tr("", "过期提醒");
        c.balloontext = tr("", "您的帐户剩余天数为") + parts[1] + tr("", "天，请及时充值");
    }
    return c;
}

ExpiryCheck runexpirycheck(SessionState& session, platform::Http& http, int expirywarnings,
                           const Localizer& tr) {
    platform::FormFields fields = {{"UserID", session.loginuser}, {"Upassword", session.loginpass}};
    std::string reply =
        postwithfailover(session, http, datecheckpath(session.language), fields);
    // An empty reply returns a default ExpiryCheck without being parsed.
    if (reply.empty()) return {};
    return readexpiryreply(reply, expirywarnings, tr);
}

}  // namespace vantrel
