/*
 * Builds the reply strings the service sends back, each chosen by a language number: 2 picks
 * English, 3 Traditional Chinese, and any other value Simplified Chinese. The two account texts
 * turn the expiry timestamp and `now` into whole days and leftover hours. The line list groups
 * lines by area, picks localized names that fall back to the Simplified field, and scrambles each
 * address with the contract's address recipe.
 */
#include "replytexts.h"

#include <ctime>
#include <map>

#include "protocol/scrambling.h"

namespace vantrel::server {
namespace {

// Formats a seconds timestamp in the server's local time zone as "YYYY-MM-DD HH:MM" through
// localtime_r, which fills the caller's tm rather than shared static storage.
std::string localdate(std::int64_t when) {
    std::time_t t = static_cast<std::time_t>(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

// Returns the English or Traditional text only when it is non-empty, so an untranslated name falls
// back to the Simplified field; the result is a reference into the caller's strings.
const std::string& pick(int language, const std::string& zh, const std::string& en,
                        const std::string& tw) {
    if (language == 2 && !en.empty()) return en;
    if (language == 3 && !tw.empty()) return tw;
    return zh;
}

}  // namespace

std::string accountstatustext(int language, const AccountInfo& a, std::int64_t now) {
    // Clamped at zero, so an expired account shows 0 days 0 hours. For example, 90000 seconds left
    // gives 1 day (90000/86400) and a 3600-second remainder, which is 1 hour.
    std::int64_t left = std::max<std::int64_t>(0, a.expires - now);
    std::string days = std::to_string(left / 86400);
    std::string hours = std::to_string(left % 86400 / 3600);
    std::string date = localdate(a.expires);
    std::string text;
    if (language == 2) {
        text = "Expiry date: " + date + ", " + days + " days " + hours + " hours left";
    } else if (language == 3) {
        text = "到期時間：" + date + "，剩餘" + days + "天" + hours + "小時";
    } else {
        text = "到期时间：" + date + "，剩余" + days + "天" + hours + "小时";
    }
    if (a.quota > 0) {
        // quota is scaled by 1000 to match used, which is counted in milliseconds. For example,
        // quota 7200 with used 1800000 leaves 5400000 ms, shown as 1 hour 30 minutes. An overdrawn
        // account shows 0.
        std::int64_t ms = std::max<std::int64_t>(0, a.quota * 1000 - a.used);
        std::string h = std::to_string(ms / 3600000);
        std::string m = std::to_string(ms % 3600000 / 60000);
        if (language == 2) {
            text += ", usage time left " + h + " hours " + m + " minutes";
        } else if (language == 3) {
            text += "，剩餘使用時間" + h + "小時" + m + "分鐘";
        } else {
            text += "，剩余使用时间" + h + "小时" + m + "分钟";
        }
    }
    return text;
}

std::string daysleftext(int language, const AccountInfo& a, std::int64_t now) {
    std::string days = std::to_string(std::max<std::int64_t>(0, a.expires - now) / 86400);
    if (language == 2) return "remaind day:" + days;
    if (language == 3) return "剩餘天數:" + days;
    return "剩余天数:" + days;
}

std::string linelisttext(int language, const std::vector<LineInfo>& lines,
                         const protocol::ProtocolContract& contract) {
    // Areas keep the order in which their first line was added.
    std::vector<std::string> order;
    // std::map orders by area name, so the separate order vector is what keeps first-appearance
    // order; the map only holds pointers into `lines`.
    std::map<std::string, std::vector<const LineInfo*>> byarea;
    for (const LineInfo& l : lines) {
        auto& group = byarea[l.area];
        if (group.empty()) order.push_back(l.area);
        group.push_back(&l);
    }
    const protocol::Recipe recipe = contract.addressrecipe();
    std::string out;
    for (const std::string& area : order) {
        const auto& group = byarea[area];
        const LineInfo& first = *group.front();
        // The section header uses the first line's area fields, so later lines of the same area
        // contribute only their own name fields.
        out += "[" + pick(language, first.area, first.areaen, first.areatw) + "]\r\n";
        for (const LineInfo* l : group) {
            out += pick(language, l->name, l->nameen, l->nametw);
            out += "=";
            out += protocol::scramble(l->address, recipe);
            // Only the address is scrambled; the remaining fields are copied as they are. The bar
            // separates the status fields from the mode pair, and every entry ends in CRLF.
            out += "," + l->onlinerate + "," + l->marknum + "," + l->l2tpstatus + "|" + l->mode +
                   "," + l->modekey + "\r\n";
        }
    }
    return out;
}

}  // namespace vantrel::server
