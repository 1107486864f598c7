// Everything the program remembers between runs: the login choices, the connection options,
// the DNS and tray choices under the current user, and the last area and line under the
// machine key.
//
// Access goes through `strings4` (used as `Istrings`), a fresh instance per access. A
// missing value reads as empty text or false. A value of the wrong type, a hive that cannot
// be opened or written, or a refused access raises SettingsError; callers wrap each group
// of reads or writes in its own trap, so a failure skips the rest of that group only.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"

namespace vantrel {

namespace platform {
class Protect;
}

// The program's per-user key and its machine key.
inline constexpr const char* userkey = "Software\\Tavirok";
inline constexpr const char* machinekeyparent = "\\SOFTWARE\\";
inline constexpr const char* machinekeyname = "Tavirok";
inline constexpr const char* machinekey = "\\SOFTWARE\\Tavirok";

// Value names under the per-user key.
namespace setting {
inline constexpr const char* savepassword = "savepassword";
inline constexpr const char* saveautodial = "saveautodial";
inline constexpr const char* savelang = "savelang";
inline constexpr const char* username = "username";
inline constexpr const char* password = "password";
inline constexpr const char* acltime = "acltime";
inline constexpr const char* aclcheck = "aclcheck";
inline constexpr const char* shortcutname = "shortcutname";
inline constexpr const char* shortcutkeycheck = "shortcutkeycheck";
inline constexpr const char* acldelcheck = "acldelcheck";
inline constexpr const char* redialtime = "redialtime";
inline constexpr const char* redialcheck = "redialcheck";
inline constexpr const char* stoplocalcheck = "stoplocalcheck";
inline constexpr const char* selectdnsindex = "selectdnsindex";
inline constexpr const char* selectdnsvalue = "selectdnsvalue";
inline constexpr const char* taskmincheck = "taskmincheck";
// Under the machine key.
inline constexpr const char* areaindex = "AREACombobox2";
inline constexpr const char* lineindex = "IPCombobox2";
}  // namespace setting

class SettingsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The settings access interface.
class Istrings {
  public:
    virtual ~Istrings() = default;

    // Closes any open key, drops one leading "\" from `key` and opens "\" + `key` from the
    // root of `hive`, creating it when `create` is set. Raises when the key cannot be
    // opened (access denied, damaged hive); a missing key that is not created leaves no key
    // open, so reads give empty or false and writes raise.
    virtual void regopen(platform::Hive hive, std::string_view key, bool create) = 0;

    // The value the next read or write uses.
    virtual void regselect(std::string_view name) = 0;

    // The selected value as text; empty when it does not exist. Raises when it is not text.
    virtual std::string regreadtext() = 0;

    // The selected value as a flag (any non-zero number is true); false when it does not
    // exist. Raises when it is not a number.
    virtual bool regreadflag() = 0;

    // Writes the selected value as text. Raises when a value of another type is there.
    virtual void regwritetext(std::string_view text) = 0;

    // Writes the selected value as the number 0 or 1. Raises when a value of another type
    // is there.
    virtual void regwriteflag(bool flag) = 0;

    // Whether value `name` exists in the open key.
    virtual bool regexists(std::string_view name) = 0;
};

class strings4 final : public Istrings {
  public:
    explicit strings4(platform::Registry& reg) : f_reg(reg) {}

    void regopen(platform::Hive hive, std::string_view key, bool create) override;
    void regselect(std::string_view name) override { f_name = name; }
    std::string regreadtext() override;
    bool regreadflag() override;
    void regwritetext(std::string_view text) override;
    void regwriteflag(bool flag) override;
    bool regexists(std::string_view name) override;

  private:
    // The selected value, or false when it (or the open key) does not exist.
    bool readselected(platform::RegistryValue& value);
    void writeselected(const platform::RegistryValue& value);

    platform::Registry& f_reg;
    platform::Hive f_root = platform::Hive::currentuser;
    std::string f_prekey;  // always empty here
    std::string f_key;
    std::string f_name;
    bool f_open = false;
};

// The stored connection options, as the main window writes and restores them.
struct ConnectionOptions {
    std::string acltime;  // automatic line change interval, decimal seconds
    bool aclcheck = false;
    std::string shortcutname;
    bool shortcutkeycheck = false;
    bool acldelcheck = false;
    std::string redialtime;  // decimal seconds
    bool redialcheck = false;
    bool stoplocalcheck = false;
};

// The per-user values as the main window's first show finds them.
struct StoredOptions {
    std::string selectdnsindex;
    std::string selectdnsvalue;  // read only when the index is neither empty nor "1"
    ConnectionOptions options;   // a value that failed to read stays empty or false
};

// The login choices saved at a successful sign-in.
struct LoginChoices {
    bool savepassword = false;
    bool saveautodial = false;
    std::string savelang;  // decimal index of the language box
    std::string username;  // as typed
    std::string password;  // as typed
};

// Typed access to the program's values. Every call opens its own accessor.
class SettingsStore {
  public:
    SettingsStore(platform::Registry& registry, platform::Protect& protect)
        : registry_(registry), protect_(protect) {}

    // One per-user value; raise as Istrings does.
    std::string readtext(std::string_view name);
    bool readflag(std::string_view name);
    void writetext(std::string_view name, std::string_view text);
    void writeflag(std::string_view name, bool flag);
    bool exists(std::string_view name);

    // The remembered password. Stored protected as bytes; a text value left by an earlier
    // release is taken as the password itself. Data that cannot be unprotected (another
    // user or machine) read as empty text. Raises for a number value or a refused access.
    std::string readpassword();

    // Stores the password protected, replacing a clear-text value. Raises, writing nothing,
    // when it cannot be protected: the password is never stored in clear.
    void writepassword(std::string_view password);

    // The machine key's values: "\SOFTWARE\" is opened, "Tavirok" created under it when
    // missing, then "\SOFTWARE\Tavirok" opened. Raise without the right to write the machine
    // hive.
    std::string readmachinetext(std::string_view name);
    void writemachinetext(std::string_view name, std::string_view text);

    // The sign-in's writes, in order: savepassword, saveautodial, savelang, then, only when
    // savepassword is set, username and password. One trap covers the group: the first
    // failure ends it. False when it ended early.
    bool savelogin(const LoginChoices& choices);

    // The options' writes, five groups in order, each in its own trap: acltime and
    // aclcheck; shortcutname and shortcutkeycheck; acldelcheck; redialtime and redialcheck;
    // stoplocalcheck. False when any group ended early.
    bool saveoptions(const ConnectionOptions& options);

    // The first show's reads, each in its own trap.
    StoredOptions readoptions();

  private:
    platform::Registry& registry_;
    platform::Protect& protect_;
};

}  // namespace vantrel
